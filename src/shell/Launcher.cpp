/*
 * Builds the main window and runs the program's start and end. The constructor lays out the task
 * buttons from one table, wires the events and hands the web and settings modules their seams.
 * FormCreate arms Timer1, whose single tick creates a missing settings file, starts the web
 * server, and then either asks for a login or hides the window in the tray. Each task button
 * compares AuthECode with the level it needs and otherwise shows eaccs' refusal. Every way out
 * (the close button, the tray menu, Timer3 and other threads) ends in AppCls, which runs once on
 * the main thread.
 */
#include "shell/Launcher.h"

#include <exception>
#include <string>
#include <string_view>

#include "access/login.h"
#include "catalogue/prihrash.h"
#include "catalogue/searchinfo.h"
#include "maintenance/fulleditor.h"
#include "platform/auth/NtlmProvider.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Shell.h"
#include "reports/gettingplan.h"
#include "reports/rashreport.h"
#include "shell/Pictures.h"
#include "shell/conf.h"
#include "shell/velmorlogo.h"

TStartForm* StartForm = nullptr;

namespace {

// The settings dialog's mark of an access type.
ui::RadioButton& AccessTypeMark(uint8_t type) {
    // Types 1 and 2 mark their own buttons; any other value marks RadioButton3.
    return type == 1 ? config->RadioButton1 : type == 2 ? config->RadioButton2 : config->RadioButton3;
}

}  // namespace

TStartForm::TStartForm() {
    SetCaption("Каталог реактивов и оборудования \"VELMOR\" 1.1");
    SetBorderStyle(ui::BorderStyle::Single);
    SetBorderIcons(true, false);
    SetPosition(ui::Position::ScreenCenter);
    SetClientSize(446, 408);
    SetIcon(pictures::Velmor16);

    ui::Place(GroupBox1, {16, 8, 417, 257}, "Задачи");
    GroupBox1.SetEnabled(false);
    ui::Place(GroupBox3, {16, 280, 417, 89}, "Интерфейс");
    GroupBox3.SetEnabled(false);
    ui::Place(GroupBox2, {16, 384, 417, 145}, "Сервис");
    GroupBox2.SetEnabled(false);
    // All three groups start disabled, and the service group also starts hidden until SpeedButton1
    // shows it.
    GroupBox2.Hide();

    struct Row {
        ui::BitBtn& button;
        ui::Bounds bounds;
        const char* caption;
        const char* hint;
        std::string_view glyph;
        void (TStartForm::*click)();
    };
    const Row buttons[] = {
        {BitBtn1, {24, 31, 369, 36}, "Ввод сведений о приходе или расходе реактива/оборудования",
         "Форма ввода данных о приходе или расходе вещества, включая номер вещества по справочнику реактивов, "
         "количество в граммах и дату операции.",
         pictures::GlyphEntry, &TStartForm::BitBtn1Click},
        {BitBtn2, {24, 87, 369, 36}, "Поиск и просмотр информации о реактиве/оборудовании",
         "Форма поиска, и просмотра суммарной информации о найденном реактиве.", pictures::GlyphSearch,
         &TStartForm::BitBtn2Click},
        {BitBtn3, {24, 143, 369, 36}, "Формирование расходной отчетности, просмотр статистики",
         "Мастер создания отчета о расходах за период времени.", pictures::GlyphReport, &TStartForm::BitBtn3Click},
        {BitBtn4, {24, 199, 369, 36}, "Формирование плана по закупкам с учетом остатков",
         "Мастер создания плана по закупкам.", pictures::GlyphPlan, &TStartForm::BitBtn4Click},
        {BitBtn7, {24, 30, 113, 36}, "Свернуть", "Скрыть это окно в трей и разлогиниться", pictures::GlyphTray,
         &TStartForm::BitBtn7Click},
        {BitBtn8, {152, 30, 113, 36}, "Перезайти", "", pictures::GlyphRelogin, &TStartForm::BitBtn8Click},
        {BitBtn9, {280, 30, 113, 36}, "Выход", "Завершение работы приложения.", pictures::GlyphExit,
         &TStartForm::BitBtn9Click},
        {BitBtn5, {24, 30, 369, 36}, "Настройки данного приложения для работы с БД",
         "Опции по подключению и доступу приложения к БД типа VELMOR. Права доступа к функциям программы.",
         pictures::GlyphSettings, &TStartForm::BitBtn5Click},
        {BitBtn6, {24, 86, 369, 36}, "Произвольное редактирование справочных таблиц",
         "Редактор всех таблиц базы данных.", pictures::GlyphTables, &TStartForm::BitBtn6Click},
    };
    for (const Row& row : buttons) {
        ui::Place(row.button, row.bounds, row.caption).SetHint(row.hint);
        row.button.SetGlyph(row.glyph);
        // The member pointer is captured by value for each button, so each click runs its own
        // row's handler on this window.
        row.button.OnClick = [this, click = row.click] { (this->*click)(); };
    }

    ui::Place(Label1, {24, 384, 60, 14}, "Сервис...").SetFontStyle(ui::fsBold);
    ui::Place(SpeedButton1, {87, 384, 65, 14}, "v");
    SpeedButton1.SetHint("Раскрыть");
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
    ui::Place(Label2, {196, 384, 212, 14}, "VELMOR, версия 1.1").SetFontStyle(ui::fsItalic);
    Label2.SetFontColor(ui::clGray);

    N1.OnClick = [this] { N1Click(); };
    N2.OnClick = [this] { N2Click(); };
    CoolTrayIcon1 = std::make_unique<ui::TrayIcon>(*this);
    CoolTrayIcon1->SetPopupMenu(&PopupMenu1);
    // A single click on the tray icon restores the window just as a double click does.
    CoolTrayIcon1->OnClick = [this] { CoolTrayIcon1DblClick(); };
    CoolTrayIcon1->OnDblClick = [this] { CoolTrayIcon1DblClick(); };

    OnActivate = [this] { FormActivate(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [] { Timer2Timer(); };
    Timer3.OnTimer = [this] { Timer3Timer(); };
    IdHTTPServer1.OnCommandGet = &WebInterface::IdHTTPServer1CommandGet;
    // A request may be waiting for this thread to show a box while switching off waits for it.
    IdHTTPServer1.OnWaitForConnections = [] { ui::Application::ProcessMessages(); };
    // The relogin button's state is set from elsewhere through this seam, and the destructor
    // clears it along with the other seams.
    SetReloginButtonSeam([this](bool enabled) { BitBtn8.SetEnabled(enabled); });
    WebInterface::SetFailureSeam(
        {[](const std::string& text) { ui::MessageBox(StartForm, text, "Ошибка", ui::MB_OK | ui::MB_ICONERROR); },
         [] { AppCls(); }});
    SetExitTimerSeam([this] { ArmExitTimer(); });
    // FormCreate runs inside ui::Guard at the end of construction, once every control and handler
    // above is in place.
    ui::Guard([this] { FormCreate(); });
}

TStartForm::~TStartForm() {
    // The program has ended: waiting requests are released, and the other windows may be gone.
    IdHTTPServer1.OnWaitForConnections = nullptr;
    SetExitTimerSeam(nullptr);
    WebInterface::SetFailureSeam({});
    SetReloginButtonSeam(nullptr);
}

void TStartForm::WireFailureSeam() {
    SettingsStore::SetFailureSeam({[](const std::string& text) { ui::MessageBox(StartForm, text, "Ошибка", ui::MB_OK | ui::MB_ICONERROR); },
                    [] { AppCls(); }});
}

void TStartForm::FormCreate() { Timer1.SetEnabled(true); }

void TStartForm::FormActivate() {
    if (splash) splash->Hide();
}

void TStartForm::Timer1Timer() {
    // Disabled first, so the start sequence runs only once.
    Timer1.SetEnabled(false);
    // The settings file is made before StartWebServer and the later reads need it.
    if (!os::FileExists(IniPath())) CreateSettingsFile();
    StartWebServer();
    ReportUnrunnableDomainCheck();
    // Nobody is logged in until the login dialog sets the code; with auto-hide, the login waits
    // until the tray icon is used.
    AuthECode = 0;
    if (GetFullShowState()) SpeedButton1Click();
    if (GetAutoHideState()) {
        if (CoolTrayIcon1) CoolTrayIcon1->SetIconVisible(true);
        Hide();
    } else {
        ShowLogin();
    }
}

void TStartForm::CreateSettingsFile() {
    bool created = false;
    try {
        // Saved as every later settings write is: a kill mid-write leaves no half-written or stray file.
        created = os::ReplaceFile(IniPath(), CrCf(text::LinesText(DefaultIniStorage()), 1));
        if (created) {
            ui::MessageBox(this,
                           "Был создан новый файл настроек со значениями по умолчанию. Необходимо выполнить настройку "
                           "всех необходимых значений, прежде чем начать работу.",
                           "Внимание", ui::MB_OK | ui::MB_ICONINFORMATION);
            ShwCfg();
        }
    } catch (const std::exception&) {
        created = false;
    }
    // Both a false result and an exception lead to the error box and the exit routine.
    if (created) return;
    ui::MessageBox(this, "Ошибка создания файла настроек (" + os::LastErrorText() + "). Программа завершает работу.",
                   "Ошибка", ui::MB_OK | ui::MB_ICONERROR);
    AppCls();
}

// Under domain logins the one who starts the program learns at once that no login can be checked.
void TStartForm::ReportUnrunnableDomainCheck() {
    try {
        if (GetAccessType() == 3) auth::HelperRunnable();
    } catch (const std::exception&) {
        // an access type that cannot be read is the login decision's to report
    }
}

void TStartForm::StartWebServer() {
    // The boxes shown here belong to the settings dialog.
    auto box = [](const std::string& text) { ui::MessageBox(config, text, "Ошибка", ui::MB_OK | ui::MB_ICONERROR); };
    try {
        IdHTTPServer1.Bindings.Clear();
        IdHTTPServer1.Bindings.Add(GetWSPort());
        try {
            // A server that fails to start is also switched off in the settings, so the next start
            // does not try again until it is turned back on.
            IdHTTPServer1.SetActive(GetWSState());
        } catch (const std::exception&) {
            // The system error is read first, before SetWSState and SetActive can change it.
            const int cause = os::GetLastError();
            SetWSState(false);
            IdHTTPServer1.SetActive(false);
            box("При попытке запуска веб-сервера возникли ошибки (" + os::SysErrorMessage(cause) +
                "). Веб-сервер не запущен.");
        }
    } catch (const std::exception&) {
        // Reached when reading the port or adding its binding throws.
        const int cause = os::GetLastError();
        IdHTTPServer1.SetActive(false);
        box("Некорректный номер порта веб-сервера (" + os::SysErrorMessage(cause) +
            "). Укажите допустимое значение. Веб-сервер не запущен.");
    }
}

void TStartForm::BitBtn1Click() {
    // Entry needs code 2 or 3; searching, reports and planning take 1 to 3; settings and table
    // editing take only 3. The number passed to eaccs names the level that was refused.
    if (AuthECode == 2 || AuthECode == 3) priras->ShowModal();
    else eaccs(2);
}

void TStartForm::BitBtn2Click() {
    if (AuthECode >= 1 && AuthECode <= 3) infoform->ShowModal();
    else eaccs(1);
}

void TStartForm::BitBtn3Click() {
    if (AuthECode >= 1 && AuthECode <= 3) rarep->ShowModal();
    else eaccs(1);
}

void TStartForm::BitBtn4Click() {
    if (AuthECode >= 1 && AuthECode <= 3) getplan->ShowModal();
    else eaccs(1);
}

void TStartForm::BitBtn5Click() {
    if (AuthECode == 3) ShwCfg();
    else eaccs(3);
}

void TStartForm::BitBtn6Click() {
    if (AuthECode == 3) fulledit->ShowModal();
    else eaccs(3);
}

void TStartForm::BitBtn7Click() {
    if (CoolTrayIcon1) CoolTrayIcon1->SetIconVisible(true);
    Hide();
}

void TStartForm::BitBtn8Click() {
    // Relogging drops the current access before the dialog asks again.
    AuthECode = 0;
    ShowLogin();
}

void TStartForm::BitBtn9Click() { AppCls(); }

void TStartForm::ShowLogin() {
    formlogin->ShowModal();
    // The window comes back with the keyboard on its first task, as at every start.
    BitBtn1.SetFocus();
}

void TStartForm::SpeedButton1Click() {
    // Pressed from the keyboard, the button leaves the focus to the first of the buttons it shows.
    const bool focused = SpeedButton1.Focused();
    SpeedButton1.Hide();
    GroupBox2.Show();
    if (focused) BitBtn5.SetFocus();
    // Grown and moved up in one step, so the window moves once.
    SetBounds(Left(), Top() - 68, Width(), 570);
    // The service group occupies y 384 to 529, over the two labels at y 384, so the labels are
    // hidden.
    Label1.Hide();
    Label2.Hide();
}

void TStartForm::N1Click() { CoolTrayIcon1DblClick(); }

void TStartForm::CoolTrayIcon1DblClick() {
    Show();
    if (CoolTrayIcon1) CoolTrayIcon1->SetIconVisible(false);
    // AuthECode is reset here rather than when the window goes to the tray, so access lasts until
    // the window is restored.
    AuthECode = 0;
    ShowLogin();
}

void TStartForm::N2Click() { AppCls(); }

void TStartForm::FormCloseQuery(bool& CanClose) {
    // The window never closes on its own; closing it runs the shared exit routine instead.
    CanClose = false;
    AppCls();
}

void TStartForm::Timer3Timer() { AppCls(); }

void TStartForm::ArmExitTimer() {
    // Queued so Timer3 is enabled on the main thread whichever thread arms it; its tick then runs
    // AppCls.
    ui::Application::Queue([this] { Timer3.SetEnabled(true); });
}

void StartFormServices::AppCls() {
    // Called from another thread it only queues itself, so the steps below always run on the main
    // thread.
    if (!ui::Application::IsMainThread()) {
        ui::Application::Queue([] { AppCls(); });
        return;
    }
    // ExitFlag makes later calls do nothing, so the many paths to the exit flush and terminate
    // only once.
    if (TStartForm::ExitFlag) return;
    TStartForm::ExitFlag = true;
    // Checked through StartForm, since AppCls may run while StartForm is not set or after its tray
    // icon is already gone.
    if (StartForm && StartForm->CoolTrayIcon1) {
        StartForm->CoolTrayIcon1->SetIconVisible(false);
        StartForm->CoolTrayIcon1.reset();
    }
    // Lines waiting for the periodic flush, the stop request's own among them, are not lost.
    WebInterface::FlushAtExit();
    ui::Application::Terminate();
}

void StartFormServices::eaccs(uint8_t AccessLevel) {
    std::string codeText;
    // The box quotes the text of the current AuthECode. AccessLevel 2 and 3 name read-write and
    // full access, and any other value names read access.
    AccessControl::GetAuthECodeText(AuthECode, codeText);
    const char* level = AccessLevel == 2   ? "чтение и запись данных."
                        : AccessLevel == 3 ? "полный доступ."
                                           : "чтение данных.";
    ui::MessageBox(StartForm,
                   "Результат вашего запроса на получение доступа: \"" + codeText +
                       "\". Необходим уровень доступа с разрешением не менее, чем на " + level,
                   "Ошибка - нет доступа", ui::MB_OK | ui::MB_ICONWARNING);
}

void StartFormServices::AboutBox() {
    ui::MessageBox(nullptr,
                   "VELMOR 1.1\r\nКаталог реактивов и оборудования лаборатории: приход и расход, поиск, отчеты, "
                   "план закупок, веб-интерфейс.",
                   "О программе", ui::MB_OK | ui::MB_ICONINFORMATION);
}

void StartFormServices::HelpExec() { ui::ShellOpen(os::ProgramFolder() + "velmor.chm", ui::ShowCommand::Maximized); }

// Also true when the name cannot be read, since ReadCf then returns an empty string.
bool StartFormServices::nilbd() { return SettingsStore::GetBDName().empty(); }

void StartFormServices::ResetBDName() {
    // The dialog's edit is cleared only if the dialog exists, so the stored name and the shown one
    // agree.
    if (config) config->Edit1.Clear();
    SettingsStore::SetBDName("");
}

void StartFormServices::ShwCfg() { config->ShowModal(); }

void StartFormServices::MarkAccessType(uint8_t type) { AccessTypeMark(type).SetChecked(true); }

bool StartFormServices::AccessTypeMarked(uint8_t type) { return AccessTypeMark(type).Checked(); }
