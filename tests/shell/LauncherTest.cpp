/*
 * Starts the whole program through the shared fixture and checks the main window. It covers the
 * windows the program creates and frees, and the start-up step that creates or reads the settings
 * file, switches the web server and asks for the login. It also covers the expand, tray and
 * relogin paths, the access gates on the task buttons, and the exit routine, including calls from
 * other threads. Start only creates the windows, while StartUp also runs the timer-driven start-up
 * step. Tests set AuthECode directly to choose which task buttons open their windows.
 */
#include "shell/Launcher.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProgramFixture.h"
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
#include "platform/auth/HelperPool.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtAccess.h"
#include "reports/gettingplan.h"
#include "reports/rashreport.h"
#include "shell/conf.h"
#include "shell/velmorlogo.h"
#include "support/Keys.h"

namespace {

using testing::ElementsAre;
using testing::StartsWith;

class MainWindow : public ProgramFixture {
protected:
    // Only the template is written here, and each test chooses for itself between Start and
    // StartUp.
    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
    }

    // As the login dialog leaves it: the three groups usable.
    void EnableGroups() {
        StartForm->GroupBox1.SetEnabled(true);
        StartForm->GroupBox2.SetEnabled(true);
        StartForm->GroupBox3.SetEnabled(true);
    }
};

// All fifteen windows must exist, carry their captions and be hidden. The splash comes first, so
// it becomes the application's main form. Resetting the windows frees them and sets each global
// pointer, and the main form, back to null.
TEST_F(MainWindow, ProgramCreatesItsFifteenWindowsOnceAndClearsThemAtTheEnd) {
    Start();
    const std::vector<std::pair<ui::Form*, std::string>> windowsInOrder = {
        {splash, "Загрузка VELMOR..."},
        {StartForm, "Каталог реактивов и оборудования \"VELMOR\" 1.1"},
        {config, "Настройки приложения"},
        {formlogin, "Вход в \"VELMOR\""},
        {formnewpass, "Смена пароля"},
        {domain, "Пользователи домена и их права"},
        {dusers, "Добавление пользователей и групп"},
        {priras, "Ввод сведений о приходе или расходе"},
        {searchim, "Поиск кода предмета"},
        {infoform, "Поиск и просмотр информации о реактиве/оборудовании"},
        {rarep, "Формирование расходной отчетности"},
        {getplan, "Формирование плана по закупкам с учетом остатков"},
        {fulledit, "Редактор таблиц"},
        {AuthCheck, "Средство проверки работы авторизации"},
        {RunSQL, "Выполнить SQL запрос"},
    };
    for (const auto& [form, caption] : windowsInOrder) {
        ASSERT_NE(form, nullptr) << caption;
        EXPECT_EQ(form->Caption(), caption);
        EXPECT_FALSE(form->Visible()) << caption;
    }
    EXPECT_EQ(ui::Application::MainForm(), splash) << "the first window created";
    EXPECT_EQ(formlogin->ClientWidth(), 319);
    EXPECT_EQ(formlogin->ClientHeight(), 238);
    windows.reset();
    EXPECT_EQ(splash, nullptr);
    EXPECT_EQ(StartForm, nullptr);
    EXPECT_EQ(RunSQL, nullptr);
    EXPECT_EQ(ui::Application::MainForm(), nullptr);
}

// As created, the three groups are disabled until a login enables them, and the service group is
// hidden until the window is expanded. Timer1 already runs because it drives the start-up step.
TEST_F(MainWindow, LayoutAsCreated) {
    Start();
    EXPECT_EQ(StartForm->Caption(), "Каталог реактивов и оборудования \"VELMOR\" 1.1");
    EXPECT_EQ(StartForm->ClientWidth(), 446);
    EXPECT_EQ(StartForm->ClientHeight(), 408);
    EXPECT_EQ(StartForm->BitBtn1.Caption(), "Ввод сведений о приходе или расходе реактива/оборудования");
    EXPECT_EQ(StartForm->BitBtn7.Hint(), "Скрыть это окно в трей и разлогиниться");
    EXPECT_EQ(StartForm->GroupBox2.Caption(), "Сервис");
    for (ui::GroupBox* group : {&StartForm->GroupBox1, &StartForm->GroupBox2, &StartForm->GroupBox3})
        EXPECT_FALSE(group->Enabled()) << group->Caption();
    EXPECT_FALSE(StartForm->GroupBox2.Visible());
    EXPECT_TRUE(StartForm->Timer1.Enabled()) << "the creation starts the start-up step's timer";
    EXPECT_FALSE(StartForm->Timer3.Enabled());
}

TEST_F(MainWindow, StartUpStepWithASettingsFileAsksForTheLogin) {
    // Any non-zero code, so that the step's reset to 0 can be seen.
    AuthECode = 5;
    StartUp();
    EXPECT_EQ(AuthECode, 0);
    EXPECT_THAT(modals, ElementsAre(formlogin));
    EXPECT_TRUE(StartForm->Visible());
    EXPECT_FALSE(StartForm->Timer1.Enabled()) << "the step runs once";
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(StartForm->SpeedButton1.Visible());
    // Ten seconds of timer time must not bring up a second login, because the step turned Timer1
    // off.
    ui::test::Advance(10000);
    EXPECT_EQ(modals.size(), 1u);
}

// With the settings file removed, the step writes a new one from the template and shows an
// information box. It then opens the settings dialog and, after that, the login.
TEST_F(MainWindow, StartUpStepCreatesAMissingSettingsFileFromTheTemplateThenShowsTheSettingsDialog) {
    std::remove(SettingsStore::IniPath().c_str());
    onModal = [this](ui::Form& form) {
        if (&form == config) {
            EXPECT_EQ(dialogs.boxes.size(), 1u) << "the box comes before the settings dialog";
        }
    };
    StartUp();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const ui::test::Box& box = dialogs.boxes[0];
    EXPECT_EQ(box.owner, StartForm);
    EXPECT_EQ(box.caption, "Внимание");
    EXPECT_EQ(box.icon, ui::test::BoxIcon::Information);
    EXPECT_EQ(box.text,
              "Был создан новый файл настроек со значениями по умолчанию. Необходимо выполнить настройку всех "
              "необходимых значений, прежде чем начать работу.");
    EXPECT_THAT(modals, ElementsAre(config, formlogin));
    std::string stored;
    ASSERT_TRUE(os::ReadFile(SettingsStore::IniPath(), stored));
    // The new file must not end with CRLF, and comparing it through CrCf at offset 0 shows its
    // content is the template's lines.
    EXPECT_NE(stored.substr(stored.size() - 2), "\r\n") << "the new file has no line end";
    EXPECT_EQ(SettingsStore::CrCf(stored, 0), text::LinesText(SettingsStore::DefaultIniStorage()));
}

// A program folder that does not exist makes creating the file fail with ENOENT. The step shows a
// creation error, then a read error, then a conversion error from reading an empty value as a
// boolean. The program is terminated and no dialog opens.
TEST_F(MainWindow, SettingsFileThatCannotBeCreatedEndsTheProgram) {
    os::SetProgramFolder(folder.path() + "/missing");
    StartUp();
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Ошибка создания файла настроек (" + os::SysErrorMessage(ENOENT) + "). Программа завершает работу.");
    EXPECT_EQ(dialogs.boxes[0].caption, "Ошибка");
    EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Error);
    EXPECT_EQ(dialogs.boxes[0].owner, StartForm);
    EXPECT_THAT(texts[1], StartsWith("Ошибка чтения файла настроек ("));
    EXPECT_EQ(texts.back(), "'' is not a valid boolean value") << "the conversion error reaches the default box";
    EXPECT_EQ(dialogs.boxes.back().caption, "VELMOR 1.1");
    EXPECT_TRUE(ui::Application::Terminated());
    EXPECT_TRUE(modals.empty()) << "neither the settings dialog nor the login";
}

// A switch value that does not convert stops the step with only the default box. Unlike a missing
// file, it does not terminate the program, but no login is shown.
TEST_F(MainWindow, TruthValueThatDoesNotConvertGoesToTheDefaultErrorBoxAndNoLoginFollows) {
    SettingsStore::WriteCf(SettingsStore::AutoHideState, "да");
    StartUp();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "'да' is not a valid boolean value");
    EXPECT_EQ(dialogs.boxes[0].caption, "VELMOR 1.1");
    EXPECT_TRUE(modals.empty());
    EXPECT_FALSE(ui::Application::Terminated()) << "the program carries on";
}

// With the state on, the start-up step brings the server up, and the system chooses its port.
TEST_F(MainWindow, StartUpStepSwitchesTheWebServerAsTheSettingsSay) {
    SettingsStore::SetWSPort(0);  // any free port
    SettingsStore::SetWSState(true);
    StartUp();
    EXPECT_TRUE(StartForm->IdHTTPServer1.Active());
    EXPECT_NE(StartForm->IdHTTPServer1.LocalPort(), 0);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainWindow, StartUpStepWebServerFailures) {
    struct Case {
        const char* port;
        bool portInUse;
        const char* prefix;
        const char* suffix;
        const char* stateAfter;
    };
    // Text and out-of-range ports fail before binding and leave the stored state on (-1). A port
    // held by another server fails on start and stores the state off (0). In every case the box
    // belongs to the settings dialog and the start goes on to the login.
    const Case cases[] = {
        {"порт", false, "Некорректный номер порта веб-сервера (",
         "). Укажите допустимое значение. Веб-сервер не запущен.", "-1"},
        {"70000", false, "Некорректный номер порта веб-сервера (",
         "). Укажите допустимое значение. Веб-сервер не запущен.", "-1"},
        {nullptr, true, "При попытке запуска веб-сервера возникли ошибки (", "). Веб-сервер не запущен.", "0"},
    };
    for (const Case& c : cases) {
        // Created anew on each pass and released when the pass ends.
        http::TIdHTTPServer holder;  // keeps a port busy
        holder.Bindings.Add(0);
        holder.SetActive(true);
        // A null port means using the port the holder keeps busy.
        SettingsStore::WriteCf(SettingsStore::WSPort, c.port ? c.port : std::to_string(holder.LocalPort()));
        SettingsStore::SetWSState(true);
        dialogs.boxes.clear();
        StartUp();
        EXPECT_FALSE(StartForm->IdHTTPServer1.Active()) << c.prefix;
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.prefix;
        const auto& box = dialogs.boxes[0];
        EXPECT_THAT(box.text, StartsWith(c.prefix));
        EXPECT_EQ(box.text.substr(box.text.size() - std::string(c.suffix).size()), c.suffix);
        EXPECT_EQ(box.caption, "Ошибка");
        EXPECT_EQ(box.icon, ui::test::BoxIcon::Error);
        EXPECT_EQ(box.owner, config);
        EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::WSState), c.stateAfter);
        EXPECT_EQ(modals.size(), 1u) << "the start goes on to the login";
        // Fresh windows and an empty modal list for the next case.
        windows.reset();
        modals.clear();
    }
    const std::string inUse = "При попытке запуска веб-сервера возникли ошибки (" + os::SysErrorMessage(EADDRINUSE);
    // Boxes are cleared on each pass, so box 0 is the busy port's. rfind at position 0 checks a
    // prefix.
    EXPECT_EQ(dialogs.boxes[0].text.rfind(inUse, 0), 0u) << "the system text names the cause";
}

// Whoever starts the program under domain logins learns from standard error that no login can be
// checked; the other access types check no domain credentials and say nothing.
TEST_F(MainWindow, StartUpStepNamesAnNtlmHelperThatCannotRunUnderDomainLogins) {
    const std::string missing = folder.file("missing-helper");
    const struct {
        const char* winAuth;
        std::string helper;  // empty: the one beside the program
        bool named;
    } cases[] = {
        {"True", missing, true},
        {"False", missing, false},
        {"True", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.winAuth) + " " + c.helper);
        SettingsStore::WriteCf(SettingsStore::WinAuth, c.winAuth);
        // Only when domain logins are stored must the start-up step write a helper that cannot run
        // to standard error. The third case uses the default path, so the missing path is never
        // named.
        auth::HelperPool::Instance().SetPath(c.helper);
        testing::internal::CaptureStderr();
        StartUp();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find(missing + " cannot run") != std::string::npos, c.named) << said;
        EXPECT_EQ(modals.size(), 1u) << "the start goes on to the login";
        windows.reset();
        modals.clear();
    }
    // The pool is a single shared instance, so it is reset for later tests.
    auth::HelperPool::Instance().SetPath("");
}

// The full-show setting shows the window by 1800 ms. A further 800 ms of timer steps expand it to
// height 570 and move its top up by 68. Expanded, the window shows the service group, hides the
// expander and both labels, and its client area reaches the group to within 20 pixels.
TEST_F(MainWindow, FullShowStateStartsExpanded) {
    SettingsStore::SetFullShowState(true);
    Start();
    ui::test::Advance(1800);
    ASSERT_TRUE(StartForm->Visible());
    const int top = StartForm->Top();
    ui::test::Advance(800);
    EXPECT_EQ(StartForm->Height(), 570);
    EXPECT_EQ(StartForm->Top(), top - 68);
    EXPECT_TRUE(StartForm->GroupBox2.Visible());
    EXPECT_FALSE(StartForm->SpeedButton1.Visible());
    EXPECT_FALSE(StartForm->Label1.Visible());
    EXPECT_FALSE(StartForm->Label2.Visible());
    EXPECT_GE(StartForm->ClientHeight(), StartForm->GroupBox2.Top() + StartForm->GroupBox2.Height() - 20);
}

// The expander does by click what the full-show setting does by timer: height 570, top raised by
// 68, service group shown and expander hidden.
TEST_F(MainWindow, ExpandButton) {
    StartUp();
    const int top = StartForm->Top();
    ui::test::Click(StartForm->SpeedButton1);
    EXPECT_EQ(StartForm->Height(), 570);
    EXPECT_EQ(StartForm->Top(), top - 68);
    EXPECT_TRUE(StartForm->GroupBox2.Visible());
    EXPECT_FALSE(StartForm->SpeedButton1.Visible());
}

// Space on the expander expands the window and moves focus to BitBtn5. A second Space presses
// BitBtn5, which opens the settings dialog with code 3. Enter on BitBtn6 opens the table editor,
// where F9 from the hook opens the SQL console.
TEST_F(MainWindow, TheKeyboardExpandsTheWindowAndReachesTheSettingsTheTableEditorAndTheConsole) {
    StartUp();
    EnableGroups();
    AuthECode = 3;
    ui::test::Activate(*StartForm);
    ASSERT_TRUE(keys::TabTo(StartForm->SpeedButton1));
    keys::Stroke(Qt::Key_Space);
    EXPECT_TRUE(StartForm->GroupBox2.Visible());
    EXPECT_EQ(StartForm->Height(), 570);
    EXPECT_TRUE(StartForm->BitBtn5.Focused()) << "the focus goes on to the first button shown";

    // Drops the start-up login, leaving only the three expected modals.
    modals.clear();
    onModal = [](ui::Form& form) {
        if (&form != fulledit) return;
        ui::test::Activate(form);
        keys::Stroke(Qt::Key_F9);
    };
    keys::Stroke(Qt::Key_Space);
    ui::test::Activate(*StartForm);
    ASSERT_TRUE(keys::TabTo(StartForm->BitBtn6));
    keys::Stroke(Qt::Key_Return);
    EXPECT_THAT(modals, ElementsAre(config, fulledit, RunSQL));
}

// The start-up login, a re-login and a restore from the tray each give the window back with the
// keyboard on the first task, where Enter opens it; the expander keeps its place after the
// interface buttons.
TEST_F(MainWindow, EveryLoginLeavesTheKeyboardOnTheFirstTaskButton) {
    AccessControl::SetAccessType(2);  // the re-login button enabled
    StartUp();
    ASSERT_THAT(modals, ElementsAre(formlogin));
    ASSERT_TRUE(StartForm->GroupBox1.Enabled()) << "the login's close enabled the groups";
    // Each entry brings the window back by one path, and the loop then checks focus and Enter the
    // same way for all three.
    const std::pair<const char*, std::function<void()>> logins[] = {
        {"start", [] {}},
        {"re-login",
         [] {
             ui::test::Activate(*StartForm);
             ASSERT_TRUE(keys::TabTo(StartForm->BitBtn8));
             keys::Stroke(Qt::Key_Return);
         }},
        {"restore", [] {
             ui::test::Click(StartForm->BitBtn7);
             ui::test::ClickTray(*StartForm->CoolTrayIcon1);
         }},
    };
    for (const auto& [login, run] : logins) {
        SCOPED_TRACE(login);
        modals.clear();
        run();
        ui::test::Activate(*StartForm);
        EXPECT_TRUE(StartForm->BitBtn1.Focused());
        // Code 2 lets BitBtn1 open the entry window.
        AuthECode = 2;
        keys::Stroke(Qt::Key_Return);
        EXPECT_THAT(modals, testing::Contains(priras)) << "Enter opens the entry window";
    }
    // From the exit button, Tab wraps to the expander and then to the first task button.
    ASSERT_TRUE(keys::TabTo(StartForm->BitBtn9));
    keys::Stroke(Qt::Key_Tab);
    EXPECT_TRUE(StartForm->SpeedButton1.Focused());
    keys::Stroke(Qt::Key_Tab);
    EXPECT_TRUE(StartForm->BitBtn1.Focused());
}

// Auto-hide sends the window to the tray at start-up, clears the code and shows no login. The
// groups stay disabled until a tray click restores the window and asks for the login.
TEST_F(MainWindow, AutoHideStartsInTheTrayWithoutALoginAndTheTaskButtonsWaitForTheRestore) {
    SettingsStore::SetAutoHideState(true);
    AuthECode = 3;
    StartUp();
    EXPECT_EQ(AuthECode, 0);
    EXPECT_TRUE(modals.empty());
    EXPECT_TRUE(StartForm->CoolTrayIcon1->IconVisible());
    EXPECT_FALSE(StartForm->Visible());
    EXPECT_FALSE(StartForm->GroupBox1.Enabled());

    ui::test::ClickTray(*StartForm->CoolTrayIcon1);
    EXPECT_TRUE(StartForm->Visible());
    EXPECT_FALSE(StartForm->CoolTrayIcon1->IconVisible());
    EXPECT_THAT(modals, ElementsAre(formlogin));
}

// The tray button hides the window but keeps the code. Restoring through the N1 menu item shows
// the window, removes the icon, clears the code and asks for a login. A later hide, restored by a
// tray click passing true, shows a third login.
TEST_F(MainWindow, TrayAndRestoreAskForANewLogin) {
    StartUp();
    EnableGroups();
    AuthECode = 2;
    ui::test::Click(StartForm->BitBtn7);
    EXPECT_FALSE(StartForm->Visible());
    EXPECT_TRUE(StartForm->CoolTrayIcon1->IconVisible());
    EXPECT_EQ(AuthECode, 2) << "the code stays until the restore";

    ui::test::ClickMenu(StartForm->N1);
    EXPECT_TRUE(StartForm->Visible());
    EXPECT_FALSE(StartForm->CoolTrayIcon1->IconVisible());
    EXPECT_EQ(AuthECode, 0);
    EXPECT_THAT(modals, ElementsAre(formlogin, formlogin));

    ui::test::Click(StartForm->BitBtn7);
    ui::test::ClickTray(*StartForm->CoolTrayIcon1, true);
    EXPECT_TRUE(StartForm->Visible());
    EXPECT_EQ(modals.size(), 3u);
}

TEST_F(MainWindow, ReloginSetsTheCodeToZeroAndShowsTheLogin) {
    AccessControl::SetAccessType(2);  // without authorization the login disables the button
    StartUp();
    EnableGroups();
    AuthECode = 3;
    int codeAtLogin = -1;
    // Read at the moment the login shows, so the check sees the code the relogin set before the
    // login appeared.
    onModal = [&](ui::Form&) { codeAtLogin = AuthECode; };
    ui::test::Click(StartForm->BitBtn8);
    EXPECT_EQ(codeAtLogin, 0);
    EXPECT_EQ(modals.size(), 2u);
}

// Type 1 turns the relogin button off and type 3 turns it back on.
TEST_F(MainWindow, AccessTypeSwitchesTheReloginButton) {
    Start();
    AccessControl::SetAccessType(1);
    EXPECT_FALSE(StartForm->BitBtn8.Enabled());
    AccessControl::SetAccessType(3);
    EXPECT_TRUE(StartForm->BitBtn8.Enabled());
}

// Which window each button opens, and the level its warning asks for.
struct Gate {
    // Index into the buttons array in the test below.
    int button;
    std::vector<int> codes;  // the codes that open the window
    std::function<ui::Form*()> window;
    // End of the warning text, naming the lowest level that would open the window.
    const char* levelText;
};

TEST_F(MainWindow, GatesOpenTheirWindowForTheirCodesAndWarnForEveryOther) {
    StartUp();
    EnableGroups();
    // Expands the window so that the service group, holding buttons 5 and 6, is shown.
    ui::test::Click(StartForm->SpeedButton1);
    // Entry 0 is null so that the gate numbers index the array directly.
    ui::BitBtn* buttons[] = {nullptr, &StartForm->BitBtn1, &StartForm->BitBtn2, &StartForm->BitBtn3,
                             &StartForm->BitBtn4, &StartForm->BitBtn5, &StartForm->BitBtn6};
    const std::vector<Gate> gates = {
        {1, {2, 3}, [] { return static_cast<ui::Form*>(priras); }, "чтение и запись данных."},
        {2, {1, 2, 3}, [] { return static_cast<ui::Form*>(infoform); }, "чтение данных."},
        {3, {1, 2, 3}, [] { return static_cast<ui::Form*>(rarep); }, "чтение данных."},
        {4, {1, 2, 3}, [] { return static_cast<ui::Form*>(getplan); }, "чтение данных."},
        {5, {3}, [] { return static_cast<ui::Form*>(config); }, "полный доступ."},
        {6, {3}, [] { return static_cast<ui::Form*>(fulledit); }, "полный доступ."},
    };
    for (const Gate& gate : gates) {
        // Codes 0 to 8 cover both the codes that open and those that do not. Each blocked code
        // must give exactly one warning, built from that code's text and the gate's level.
        for (int code = 0; code <= 8; ++code) {
            AuthECode = static_cast<uint8_t>(code);
            modals.clear();
            dialogs.boxes.clear();
            ui::test::Click(*buttons[gate.button]);
            const bool opens = std::find(gate.codes.begin(), gate.codes.end(), code) != gate.codes.end();
            if (opens) {
                EXPECT_THAT(modals, ElementsAre(gate.window())) << "button " << gate.button << ", code " << code;
                // A data window may report its database (there is none here), never the access warning.
                for (const auto& box : dialogs.boxes) EXPECT_NE(box.caption, "Ошибка - нет доступа");
                EXPECT_TRUE(StartForm->Visible()) << "the main window stays shown";
                continue;
            }
            EXPECT_TRUE(modals.empty()) << "button " << gate.button << ", code " << code;
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            std::string codeText;
            AccessControl::GetAuthECodeText(AuthECode, codeText);
            EXPECT_EQ(dialogs.boxes[0].text, "Результат вашего запроса на получение доступа: \"" + codeText +
                                                 "\". Необходим уровень доступа с разрешением не менее, чем на " +
                                                 gate.levelText);
        }
    }
}

// eaccs takes the level required: 1 for read, 2 for read and write, 3 for full. Another value, as
// 200 shows, falls back to the read text. The quoted result comes from the current AuthECode, so
// code 1 names a read login and code 0 a failed one.
TEST_F(MainWindow, AccessWarningTexts) {
    Start();
    AuthECode = 1;
    StartForm->eaccs(2);
    AuthECode = 0;
    StartForm->eaccs(1);
    StartForm->eaccs(3);
    StartForm->eaccs(200);
    EXPECT_THAT(BoxTexts(),
                ElementsAre("Результат вашего запроса на получение доступа: \"Успешный вход: Чтение данных разрешено.\". "
                            "Необходим уровень доступа с разрешением не менее, чем на чтение и запись данных.",
                            "Результат вашего запроса на получение доступа: \"Нет доступа: Вход не выполнен.\". "
                            "Необходим уровень доступа с разрешением не менее, чем на чтение данных.",
                            "Результат вашего запроса на получение доступа: \"Нет доступа: Вход не выполнен.\". "
                            "Необходим уровень доступа с разрешением не менее, чем на полный доступ.",
                            "Результат вашего запроса на получение доступа: \"Нет доступа: Вход не выполнен.\". "
                            "Необходим уровень доступа с разрешением не менее, чем на чтение данных."));
    for (const auto& box : dialogs.boxes) {
        EXPECT_EQ(box.caption, "Ошибка - нет доступа");
        EXPECT_EQ(box.icon, ui::test::BoxIcon::Warning);
        EXPECT_EQ(box.owner, StartForm);
    }
}

// The first exit through BitBtn9 terminates and frees the tray icon. After the terminate flag is
// reset, a user close is refused, and neither it nor the N2 menu item terminates again.
TEST_F(MainWindow, ExitRoutineRunsOnceWhenAskedTwice) {
    StartUp();
    EnableGroups();
    ui::test::Click(StartForm->BitBtn9);
    EXPECT_TRUE(ui::Application::Terminated());
    EXPECT_EQ(StartForm->CoolTrayIcon1, nullptr) << "the tray component is freed";
    ui::test::ResetTerminated();
    ui::test::CloseByUser(*StartForm);
    EXPECT_TRUE(StartForm->Visible()) << "the close is refused";
    EXPECT_FALSE(ui::Application::Terminated()) << "the second call does nothing";
    ui::test::ClickMenu(StartForm->N2);
    EXPECT_FALSE(ui::Application::Terminated());
}

// A user close is refused: the window stays shown, and the exit routine runs instead and sets
// ExitFlag.
TEST_F(MainWindow, CloseRequestRefusesAndRunsTheExitRoutine) {
    StartUp();
    ui::test::CloseByUser(*StartForm);
    EXPECT_TRUE(StartForm->Visible());
    EXPECT_TRUE(ui::Application::Terminated());
    EXPECT_TRUE(TStartForm::ExitFlag);
}

// AppCls called on another thread hands the exit to the main thread, so nothing ends until the
// main thread processes events.
TEST_F(MainWindow, ExitRoutineAskedFromAnotherThreadRunsOnTheMainThread) {
    StartUp();
    std::thread worker([] { TStartForm::AppCls(); });
    worker.join();
    EXPECT_FALSE(ui::Application::Terminated()) << "handed to the main thread";
    ASSERT_TRUE(ui::test::ProcessEventsUntil([] { return ui::Application::Terminated(); }));
    EXPECT_EQ(StartForm->CoolTrayIcon1, nullptr);
}

// With the file gone, a settings read on a worker returns an empty name. The read error box is
// shown on the main thread, which then ends the program and removes the tray icon.
TEST_F(MainWindow, SettingsFailureOnAWorkerThreadEndsTheProgramThroughTheMainThread) {
    StartUp();
    StartForm->BitBtn7.Click();  // in the tray: the icon is removed by the exit routine
    ASSERT_TRUE(StartForm->CoolTrayIcon1->IconVisible());
    std::remove(SettingsStore::IniPath().c_str());
    std::thread::id boxThread;
    // Records which thread shows the box.
    dialogs.onBox = [&](const ui::test::Box&) { boxThread = std::this_thread::get_id(); };
    std::atomic<bool> done{false};
    std::string read = "unchanged";
    std::thread worker([&] {
        read = SettingsStore::GetBDName();
        done = true;
    });
    ASSERT_TRUE(ui::test::ProcessEventsUntil([&] { return done.load() && ui::Application::Terminated(); }));
    worker.join();
    EXPECT_EQ(read, "");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "Ошибка чтения файла настроек (" + os::SysErrorMessage(ENOENT) + "). Программа завершает работу.");
    EXPECT_EQ(dialogs.boxes[0].owner, StartForm);
    EXPECT_EQ(boxThread, std::this_thread::get_id()) << "the main thread shows the box";
    EXPECT_EQ(StartForm->CoolTrayIcon1, nullptr);
}

// Armed from a worker, Timer3 is enabled on the main thread once events run. It ends the program
// after exactly 1000 ms of advanced time: 999 is not enough.
TEST_F(MainWindow, ExitTimerArmedFromAWorkerEndsTheProgramOneSecondLater) {
    StartUp();
    std::thread worker([] { StartForm->ArmExitTimer(); });
    worker.join();
    ASSERT_TRUE(ui::test::ProcessEventsUntil([] { return StartForm->Timer3.Enabled(); }));
    ui::test::Advance(999);
    EXPECT_FALSE(ui::Application::Terminated());
    ui::test::Advance(1);
    EXPECT_TRUE(ui::Application::Terminated());
}

TEST(ExitRoutine, BeforeTheMainWindowExistsItOnlyEndsTheMessageLoop) {
    ASSERT_EQ(StartForm, nullptr);
    // ExitFlag is static and may have been set by an earlier test. Since the routine runs only
    // once, the flag is cleared first.
    TStartForm::ExitFlag = false;
    TStartForm::AppCls();
    EXPECT_TRUE(ui::Application::Terminated());
}

// Help opens the help file from the program folder, maximized, and the about box has no owner.
// ResetBDName clears both the edit and the store, after which nilbd reports the empty name. ShwCfg
// shows the settings dialog.
TEST_F(MainWindow, SharedServices) {
    Start();
    StartForm->HelpExec();
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].target, folder.path() + "/velmor.chm");
    EXPECT_TRUE(shell.calls[0].maximized);

    TStartForm::AboutBox();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "О программе");
    EXPECT_EQ(dialogs.boxes[0].owner, nullptr);
    EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Information);

    EXPECT_FALSE(TStartForm::nilbd());
    config->Edit1.SetText("VELMOR");
    TStartForm::ResetBDName();
    EXPECT_EQ(config->Edit1.Text(), "");
    EXPECT_EQ(SettingsStore::GetBDName(), "");
    EXPECT_TRUE(TStartForm::nilbd());

    TStartForm::ShwCfg();
    EXPECT_THAT(modals, ElementsAre(config));
}

// MarkAccessType checks the matching radio and AccessTypeMarked reads the radios back. Checking a
// radio runs its handler, which sets the access type. The order 2, 3, 1 makes every step a change
// from the one before.
TEST_F(MainWindow, SettingsDialogAccessTypeMarksAreCheckedAndReadThroughTheServices) {
    Start();
    AccessControl::SetWinAuthUsers(1, "user\r\n");  // the domain type then asks for no first user
    const ui::RadioButton* marks[] = {&config->RadioButton1, &config->RadioButton2, &config->RadioButton3};
    for (const int type : {2, 3, 1}) {
        SCOPED_TRACE(type);
        TStartForm::MarkAccessType(static_cast<uint8_t>(type));
        for (int mark = 1; mark <= 3; ++mark) {
            EXPECT_EQ(marks[mark - 1]->Checked(), mark == type) << mark;
            EXPECT_EQ(TStartForm::AccessTypeMarked(static_cast<uint8_t>(mark)), mark == type) << mark;
        }
        EXPECT_EQ(AccessControl::GetAccessType(), type) << "the mark's handler ran";
    }
    EXPECT_TRUE(modals.empty());
}

}  // namespace
