#pragma once
// The main window: four task buttons and two service buttons behind the access gates, the interface
// buttons (tray, re-login, exit), the tray icon and the timers; its 2.6 s start-up step finishes the
// program's start. It also defines the services other windows call (access/Services.h), the exit
// routine through which every orderly end of the program passes among them.
#include <memory>

#include "access/AccessControl.h"
#include "access/Services.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Timer.h"
#include "platform/ui/TrayIcon.h"
#include "settings/SettingsStore.h"
#include "web/WebInterface.h"

class TStartForm : public ui::Form, public SettingsStore, public AccessControl, public WebInterface,
                   public StartFormServices {
public:
    TStartForm();
    ~TStartForm() override;

    ui::GroupBox GroupBox1{*this};
    ui::BitBtn BitBtn1{GroupBox1};
    ui::BitBtn BitBtn2{GroupBox1};
    ui::BitBtn BitBtn3{GroupBox1};
    ui::BitBtn BitBtn4{GroupBox1};
    ui::GroupBox GroupBox3{*this};
    ui::BitBtn BitBtn7{GroupBox3};
    ui::BitBtn BitBtn8{GroupBox3};
    ui::BitBtn BitBtn9{GroupBox3};
    ui::GroupBox GroupBox2{*this};
    ui::BitBtn BitBtn5{GroupBox2};
    ui::BitBtn BitBtn6{GroupBox2};
    ui::Label Label1{*this};
    ui::SpeedButton SpeedButton1{*this};
    ui::Label Label2{*this};
    ui::PopupMenu PopupMenu1{*this};
    ui::MenuItem N1{PopupMenu1, "Показать форму"};
    ui::MenuItem N2{PopupMenu1, "Выход"};
    // Freed by the exit routine.
    std::unique_ptr<ui::TrayIcon> CoolTrayIcon1;
    ui::Timer Timer1{2600, false};  // the start-up step, started by the creation
    ui::Timer Timer2{60000, true};  // the web request log's flush
    ui::Timer Timer3{1000, false};  // the exit timer
    // Last, so it is switched off (its connections joined) before the controls go.
    http::TIdHTTPServer IdHTTPServer1;

    // Any thread: has the main thread arm the exit timer, whose first tick runs the exit routine.
    void ArmExitTimer();
    // Shows the settings store's failure boxes (owned by the main window once it exists) and runs the
    // exit routine after them. Called before the windows are created.
    static void WireFailureSeam();

    // Set once the exit routine has run. Main thread only.
    static inline bool ExitFlag = false;

    void FormCreate();
    void FormActivate();
    void Timer1Timer();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void SpeedButton1Click();
    void N1Click();
    void CoolTrayIcon1DblClick();
    void N2Click();
    void FormCloseQuery(bool& CanClose);
    void Timer3Timer();

private:
    // Start-up: a missing settings file is made from the template and the settings dialog shown.
    void CreateSettingsFile();
    // Shows the login dialog modally (start-up, re-login, restore); the first task button then has the
    // keyboard.
    void ShowLogin();
    // Start-up: binds the web server to the configured port and switches it as the settings say.
    void StartWebServer();
    // Start-up: under domain logins, standard error says when the NTLM helper cannot run.
    void ReportUnrunnableDomainCheck();
};

extern TStartForm* StartForm;
