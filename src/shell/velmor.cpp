/*
 * Creates every window of the program in a fixed order, gives each window the callbacks through
 * which it reaches the others, and runs the program. ProgramStart prepares the process and the
 * application. It then keeps one ProgramWindows alive for the length of the message loop, so all
 * windows are destroyed before the application is finalised.
 */
#include "shell/velmor.h"

#include "access/AC.h"
#include "access/domsett.h"
#include "access/domusers.h"
#include "access/login.h"
#include "access/newpass.h"
#include "catalogue/prihrash.h"
#include "catalogue/searchinfo.h"
#include "catalogue/searchreactiv.h"
#include "maintenance/RawRunSQL.h"
#include "maintenance/fulleditor.h"
#include "platform/auth/NtlmProvider.h"
#include "platform/os/Os.h"
#include "platform/ui/Application.h"
#include "reports/gettingplan.h"
#include "reports/rashreport.h"
#include "shell/Launcher.h"
#include "shell/Pictures.h"
#include "shell/conf.h"
#include "shell/velmorlogo.h"

template <class T>
void ProgramWindows::Create(T*& instance) {
    // The global is set before the entry is added. Capturing the reference names the global
    // pointer itself, so the clearing lambda stays valid after Create returns.
    auto form = std::make_unique<T>();
    instance = form.get();
    windows_.push_back({std::move(form), [&instance] { instance = nullptr; }});
}

ProgramWindows::ProgramWindows() {
    Create(splash);
    Create(StartForm);
    Create(config);
    Create(formlogin);
    Create(formnewpass);
    Create(domain);
    Create(dusers);
    Create(priras);
    Create(searchim);
    Create(infoform);
    Create(rarep);
    Create(getplan);
    Create(fulledit);
    Create(AuthCheck);
    Create(RunSQL);
    // A window hands something to another only through the callback it is given here.
    formlogin->OnReloginEnabled = [main = StartForm](bool enabled) { main->BitBtn8.SetEnabled(enabled); };
    formlogin->OnCloseAttempt = [main = StartForm] {
        for (ui::GroupBox* group : {&main->GroupBox1, &main->GroupBox2, &main->GroupBox3}) group->SetEnabled(true);
    };
    infoform->OnCodePicked = [report = rarep](const std::string& code) { report->Edit1.SetText(code); };
}

ProgramWindows::~ProgramWindows() {
    while (!windows_.empty()) {
        // Each global is cleared before pop_back destroys its window, and windows are destroyed in
        // reverse order of creation.
        windows_.back().clear();
        windows_.pop_back();
    }
}

int ProgramStart(int& argc, char** argv) {
    os::SetArgs(argc, argv);
    os::RaiseOpenFileLimit();
    // Domain logins load "Secur32.dll" by name for every check.
    auth::RegisterSecur32();
    ui::Application::Initialize(argc, argv);
    ui::Application::SetTitle("VELMOR 1.1");
    ui::Application::SetHelpFile("velmor.chm");
    ui::Application::SetIcon(pictures::Velmor16);
    TStartForm::WireFailureSeam();
    {
        ProgramWindows windows;
        ui::Application::Run();
    }
    ui::Application::Finalize();
    return 0;
}
