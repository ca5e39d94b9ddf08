// Makes a consumption report of every movement up to now in the given program folder and runs its save
// dialog, the platform's own, which nobody answers; says "d" on descriptor 3 once the dialog is up.
// With "half", it says "w" instead once part of the page is in its file and stops there. A test ends it
// with SIGKILL, while the page is written or while the dialog is up.
//   report_crash_child PROGRAM_FOLDER [half]
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "access/AccessControl.h"
#include "platform/os/Os.h"
#include "platform/os/TempFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestHooks.h"
#include "reports/rashreport.h"

namespace {
// After the first bytes of the page: tell the test and wait for its kill.
void StopHalfWritten() {
    static int writes = 0;
    // The first step makes the file, the next writes to it.
    if (++writes < 2) return;
    if (::write(3, "w", 1) != 1) std::_Exit(3);
    for (;;) ::pause();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "half") == 0)) return 2;
    if (argc == 3) os::test::SetStepHook(StopHalfWritten);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    os::SetProgramFolder(argv[1]);
    ui::Application::Initialize(argc, argv);
    ui::test::UseVirtualClock();
    {
        ui::test::DialogRecorder dialogs;
        dialogs.realFileDialogs = true;
        ui::Form mainForm;
        Trarep report;
        AuthECode = 1;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&watch] {
            if (!qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) return;
            watch.stop();
            if (::write(3, "d", 1) != 1) std::_Exit(3);
        });
        watch.start(5);
        ui::test::ModalScript script([&](ui::Form& shown) {
            if (&shown != &report) return;
            ui::test::ChangeDate(report.DateTimePicker1, text::EncodeDateTime({2000, 1, 1, 0, 0, 0, 0}));
            ui::test::ProcessEventsUntil([&] { return !report.Counting(); });
            ui::test::Click(report.Button1);
            shown.Close();
        });
        report.ShowModal();
    }
    ui::Application::Finalize();
    return 1;  // the dialog ended, which nobody was to do
}
