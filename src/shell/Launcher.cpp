#include "shell/Launcher.h"

#include <exception>
#include <string>

#include "access/login.h"
#include "catalogue/prihrash.h"
#include "catalogue/searchinfo.h"
#include "maintenance/fulleditor.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Shell.h"
#include "reports/gettingplan.h"
#include "reports/rashreport.h"
#include "shell/Pictures.h"
#include "shell/conf.h"
#include "shell/velmorlogo.h"

TStartForm* StartForm = nullptr;

namespace {

void Place(ui::BitBtn& button, int left, int top, int width, const char* caption, const char* hint,
           std::string_view glyph, std::function<void()> click) {
    button.SetBounds(left, top, width, 36);
    button.SetCaption(caption);
    button.SetHint(hint);
    button.SetGlyph(glyph);
    button.OnClick = std::move(click);
}

}  // namespace

TStartForm::TStartForm() {
    SetCaption("Каталог реактивов и оборудования \"VELMOR\" 1.1");
    SetBorderStyle(ui::BorderStyle::Single);
    SetBorderIcons(true, false);
    SetPosition(ui::Position::ScreenCenter);
    SetClientSize(446, 408);
    SetIcon(pictures::Velmor16);

    GroupBox1.SetBounds(16, 8, 417, 257);
    GroupBox1.SetCaption("Задачи");
    GroupBox1.SetEnabled(false);
    Place(BitBtn1, 24, 31, 369, "Ввод сведений о приходе или расходе реактива/оборудования",
          "Форма ввода данных о приходе или расходе вещества, включая номер вещества по справочнику реактивов, "
          "количество в граммах и дату операции.",
          pictures::GlyphEntry, [this] { BitBtn1Click(); });
    Place(BitBtn2, 24, 87, 369, "Поиск и просмотр информации о реактиве/оборудовании",
          "Форма поиска, и просмотра суммарной информации о найденном реактиве.", pictures::GlyphSearch,
          [this] { BitBtn2Click(); });
    Place(BitBtn3, 24, 143, 369, "Формирование расходной отчетности, просмотр статистики",
          "Мастер создания отчета о расходах за период времени.", pictures::GlyphReport, [this] { BitBtn3Click(); });
    Place(BitBtn4, 24, 199, 369, "Формирование плана по закупкам с учетом остатков",
          "Мастер создания плана по закупкам.", pictures::GlyphPlan, [this] { BitBtn4Click(); });

    GroupBox3.SetBounds(16, 280, 417, 89);
    GroupBox3.SetCaption("Интерфейс");
    GroupBox3.SetEnabled(false);
    Place(BitBtn7, 24, 30, 113, "Свернуть", "Скрыть это окно в трей и разлогиниться", pictures::GlyphTray,
          [this] { BitBtn7Click(); });
    Place(BitBtn8, 152, 30, 113, "Перезайти", "", pictures::GlyphRelogin, [this] { BitBtn8Click(); });
    Place(BitBtn9, 280, 30, 113, "Выход", "Завершение работы приложения.", pictures::GlyphExit,
          [this] { BitBtn9Click(); });

    GroupBox2.SetBounds(16, 384, 417, 145);
    GroupBox2.SetCaption("Сервис");
    GroupBox2.SetEnabled(false);
    GroupBox2.Hide();
    Place(BitBtn5, 24, 30, 369, "Настройки данного приложения для работы с БД",
          "Опции по подключению и доступу приложения к БД типа VELMOR. Права доступа к функциям программы.",
          pictures::GlyphSettings, [this] { BitBtn5Click(); });
    Place(BitBtn6, 24, 86, 369, "Произвольное редактирование справочных таблиц", "Редактор всех таблиц базы данных.",
          pictures::GlyphTables, [this] { BitBtn6Click(); });

    Label1.SetBounds(24, 384, 60, 14);
    Label1.SetFontStyle(ui::fsBold);
    Label1.SetCaption("Сервис...");
    SpeedButton1.SetBounds(87, 384, 65, 14);
    SpeedButton1.SetCaption("v");
    SpeedButton1.SetHint("Раскрыть");
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
    Label2.SetBounds(196, 384, 212, 14);
    Label2.SetFontStyle(ui::fsItalic);
    Label2.SetFontColor(ui::clGray);
    Label2.SetCaption("VELMOR, версия 1.1");

    N1.OnClick = [this] { N1Click(); };
    N2.OnClick = [this] { N2Click(); };
    CoolTrayIcon1 = std::make_unique<ui::TrayIcon>(*this);
    CoolTrayIcon1->SetPopupMenu(&PopupMenu1);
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
    SetReloginButtonSeam([this](bool enabled) { BitBtn8.SetEnabled(enabled); });
    WebInterface::SetFailureSeam(
        {[](const std::string& text) { ui::MessageBox(StartForm, text, "Ошибка", ui::MB_OK | ui::MB_ICONERROR); },
         [] { AppCls(); }});
    SetExitTimerSeam([this] { ArmExitTimer(); });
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
    Timer1.SetEnabled(false);
    if (!os::FileExists(IniPath())) CreateSettingsFile();
    StartWebServer();
    AuthECode = 0;
    if (GetFullShowState()) SpeedButton1Click();
    if (GetAutoHideState()) {
        if (CoolTrayIcon1) CoolTrayIcon1->SetIconVisible(true);
        Hide();
    } else {
        formlogin->ShowModal();
    }
}

void TStartForm::CreateSettingsFile() {
    bool created = false;
    try {
        // Replaced atomically: a failed write leaves no half-written file behind.
        created = os::WriteFileAtomic(IniPath(), CrCf(text::LinesText(DefaultIniStorage()), 1));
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
    if (created) return;
    ui::MessageBox(this, "Ошибка создания файла настроек (" + os::LastErrorText() + "). Программа завершает работу.",
                   "Ошибка", ui::MB_OK | ui::MB_ICONERROR);
    AppCls();
}

void TStartForm::StartWebServer() {
    auto box = [](const std::string& text) { ui::MessageBox(config, text, "Ошибка", ui::MB_OK | ui::MB_ICONERROR); };
    try {
        IdHTTPServer1.Bindings.Clear();
        IdHTTPServer1.Bindings.Add(GetWSPort());
        try {
            IdHTTPServer1.SetActive(GetWSState());
        } catch (const std::exception&) {
            const int cause = os::GetLastError();
            SetWSState(false);
            IdHTTPServer1.SetActive(false);
            box("При попытке запуска веб-сервера возникли ошибки (" + os::SysErrorMessage(cause) +
                "). Веб-сервер не запущен.");
        }
    } catch (const std::exception&) {
        const int cause = os::GetLastError();
        IdHTTPServer1.SetActive(false);
        box("Некорректный номер порта веб-сервера (" + os::SysErrorMessage(cause) +
            "). Укажите допустимое значение. Веб-сервер не запущен.");
    }
}

void TStartForm::BitBtn1Click() {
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
    AuthECode = 0;
    formlogin->ShowModal();
}

void TStartForm::BitBtn9Click() { AppCls(); }

void TStartForm::SpeedButton1Click() {
    SpeedButton1.Hide();
    GroupBox2.Show();
    SetHeight(570);
    Label1.Hide();
    Label2.Hide();
    SetTop(Top() - 68);
}

void TStartForm::N1Click() { CoolTrayIcon1DblClick(); }

void TStartForm::CoolTrayIcon1DblClick() {
    Show();
    if (CoolTrayIcon1) CoolTrayIcon1->SetIconVisible(false);
    AuthECode = 0;
    formlogin->ShowModal();
}

void TStartForm::N2Click() { AppCls(); }

void TStartForm::FormCloseQuery(bool& CanClose) {
    CanClose = false;
    AppCls();
}

void TStartForm::Timer3Timer() { AppCls(); }

void TStartForm::ArmExitTimer() {
    ui::Application::Queue([this] { Timer3.SetEnabled(true); });
}

void TStartForm::AppCls() {
    if (!ui::Application::IsMainThread()) {
        ui::Application::Queue([] { AppCls(); });
        return;
    }
    if (ExitFlag) return;
    ExitFlag = true;
    if (StartForm && StartForm->CoolTrayIcon1) {
        StartForm->CoolTrayIcon1->SetIconVisible(false);
        StartForm->CoolTrayIcon1.reset();
    }
    ui::Application::Terminate();
}

void TStartForm::eaccs(uint8_t AccessLevel) {
    std::string codeText;
    GetAuthECodeText(AuthECode, codeText);
    const char* level = AccessLevel == 2   ? "чтение и запись данных."
                        : AccessLevel == 3 ? "полный доступ."
                                           : "чтение данных.";
    ui::MessageBox(this,
                   "Результат вашего запроса на получение доступа: \"" + codeText +
                       "\". Необходим уровень доступа с разрешением не менее, чем на " + level,
                   "Ошибка - нет доступа", ui::MB_OK | ui::MB_ICONWARNING);
}

void TStartForm::AboutBox() {
    ui::MessageBox(nullptr,
                   "VELMOR 1.1\r\nКаталог реактивов и оборудования лаборатории: приход и расход, поиск, отчеты, "
                   "план закупок, веб-интерфейс.",
                   "О программе", ui::MB_OK | ui::MB_ICONINFORMATION);
}

void TStartForm::HelpExec() { ui::ShellOpen(os::ProgramFolder() + "velmor.chm", ui::ShowCommand::Maximized); }

bool TStartForm::nilbd() { return GetBDName().empty(); }

void TStartForm::ResetBDName() {
    if (config) config->Edit1.Clear();
    SetBDName("");
}

void TStartForm::ShwCfg() { config->ShowModal(); }
