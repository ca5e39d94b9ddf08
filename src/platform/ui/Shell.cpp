/*
 * Opens a file or address with the desktop's default program, unless a test::ShellRecorder is
 * alive, in which case the call is only recorded and passed to the recorder's onOpen.
 */
#include "platform/ui/Shell.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/ui/Internal.h"
#include "platform/ui/TestHooks.h"

namespace ui {

namespace {
// The most recently constructed recorder; its destructor sets this back to null rather than to any
// earlier recorder.
test::ShellRecorder* g_recorder = nullptr;
}  // namespace

void ShellOpen(const std::string& target, ShowCommand show) {
    if (g_recorder) {
        test::ShellCall call{target, show == ShowCommand::Maximized};
        g_recorder->calls.push_back(call);
        if (g_recorder->onOpen) g_recorder->onOpen(call);
        return;
    }
    const QString text = detail::Q(target);
    // The show command is not used here; only the recorder keeps it.
    QDesktopServices::openUrl(target.find("://") != std::string::npos ? QUrl(text) : QUrl::fromLocalFile(text));
}

test::ShellRecorder::ShellRecorder() { g_recorder = this; }
test::ShellRecorder::~ShellRecorder() { g_recorder = nullptr; }

}  // namespace ui
