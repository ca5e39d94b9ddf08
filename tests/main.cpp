#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "platform/os/Os.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/TestHooks.h"

namespace {

// Each test starts with a message loop that has not been told to end.
class ResetBetweenTests : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ui::test::ResetTerminated(); }
};

// The offscreen platform's notes about what it cannot do say nothing about the program.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(QuietOffscreenNotes);
    ui::Application::Initialize(argc, argv);
    ui::test::UseVirtualClock();
    // The settings store's waits return at once; the tests that count them put a recorder in place.
    os::test::SetSleepHook([](uint32_t) {});
    ui::test::SetAbandonHandler([](ui::Form& form) {
        ADD_FAILURE() << "a modal form was left open by the test script: " << form.Caption();
    });
    testing::UnitTest::GetInstance()->listeners().Append(new ResetBetweenTests);
    const int result = RUN_ALL_TESTS();
    ui::Application::Finalize();
    return result;
}
