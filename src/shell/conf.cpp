/*
 * The settings dialog's code: the constructor lays out the controls and only then wires their
 * handlers. FormShow loads the stored settings into the controls, and each handler writes its
 * value through TStartForm's static setters the moment its control changes. The three access marks
 * store types 1, 2 and 3, and each enables only its own button. The port and server switches act
 * directly on the main window's IdHTTPServer1 through StartForm, so the main window must exist
 * when they run; when a switch fails, the system's error text is shown in a box.
 */
#include "shell/conf.h"

#include <cstdint>
#include <exception>

#include "access/domsett.h"
#include "access/newpass.h"
#include "platform/db/Session.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Shell.h"
#include "shell/Launcher.h"

Tconfig* config = nullptr;

Tconfig::Tconfig() {
    SetCaption("Настройки приложения");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(442, 450);

    ui::Place(GroupBox1, {8, 8, 425, 105}, "Тип доступа");
    ui::Place(RadioButton1, {12, 22, 400, 17}, "полный доступ для всех, без ввода пароля");
    // Handlers are wired only at the end of the constructor, so this default writes no access
    // type; FormShow replaces it with the stored one.
    RadioButton1.SetChecked(true);
    ui::Place(RadioButton2, {12, 48, 270, 17}, "доступ (только полный) и только по паролю");
    ui::Place(SpeedButton1, {296, 45, 117, 23}, "Задать пароль...").SetFlat(true);
    // The password and domain buttons stay off until their own mark is chosen.
    SpeedButton1.SetEnabled(false);
    ui::Place(RadioButton3, {12, 74, 280, 17}, "использование авторизации в домене Windows");
    ui::Place(SpeedButton2, {296, 71, 117, 23}, "Настроить...").SetFlat(true);
    SpeedButton2.SetEnabled(false);

    ui::Place(GroupBox2, {8, 120, 425, 112}, "Выбор базы данных");
    ui::Place(Label1, {12, 20, 0, 13}, "Доступные базы данных:");
    ComboBox1.SetBounds(12, 36, 280, 21);
    ui::Place(SpeedButton4, {296, 35, 117, 23}, "Обновить").SetFlat(true);
    ui::Place(Label2, {12, 64, 0, 13}, "Используемая база данных:");
    Edit1.SetBounds(12, 80, 280, 21);
    Edit1.SetReadOnly(true);
    Edit1.SetColor(ui::clSilver);
    ui::Place(SpeedButton3, {296, 79, 117, 23}, "Использовать").SetFlat(true);

    ui::Place(GroupBox3, {8, 239, 425, 118}, "Веб-интерфейс");
    ui::Place(Label3, {12, 20, 0, 13}, "Порт веб-сервера:");
    Edit2.SetBounds(12, 36, 81, 21);
    // Five characters hold any port up to 65535; what is typed is parsed only when it is applied.
    Edit2.SetMaxLength(5);
    ui::Place(SpeedButton5, {100, 35, 117, 23}, "Применить").SetFlat(true);
    ui::Place(CheckBox1, {12, 68, 108, 17}, "сервер запущен,");
    ui::Place(Label4, {122, 70, 0, 13}, "проверить");
    Label4.SetFontColor(ui::clNavy);
    Label4.SetFontStyle(ui::fsUnderline);
    Label4.SetCursor(ui::Cursor::HandPoint);
    // A link that the keyboard reaches as well.
    Label4.SetTabStop(true);
    ui::Place(CheckBox2, {12, 92, 140, 17}, "вести лог веб-сервера");

    ui::Place(CheckBox3, {20, 368, 300, 17}, "Всегда показывать развернутую главную форму");
    ui::Place(CheckBox4, {20, 392, 195, 17}, "При старте сворачиваться в трей");
    ui::Place(Button1, {343, 417, 90, 25}, "Закрыть");

    OnShow = [this] { FormShow(); };
    RadioButton1.OnClick = [this] { RadioButton1Click(); };
    RadioButton2.OnClick = [this] { RadioButton2Click(); };
    RadioButton3.OnClick = [this] { RadioButton3Click(); };
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
    SpeedButton2.OnClick = [this] { SpeedButton2Click(); };
    SpeedButton4.OnClick = [this] { SpeedButton4Click(); };
    SpeedButton3.OnClick = [this] { SpeedButton3Click(); };
    SpeedButton5.OnClick = [this] { SpeedButton5Click(); };
    CheckBox1.OnClick = [this] { CheckBox1Click(); };
    CheckBox2.OnClick = [this] { CheckBox2Click(); };
    CheckBox3.OnClick = [this] { CheckBox3Click(); };
    CheckBox4.OnClick = [this] { CheckBox4Click(); };
    Label4.OnClick = [this] { Label4Click(); };
    Button1.OnClick = [this] { Button1Click(); };
}

// Setting a mark from code runs its handler, so loading also writes back what it reads and switches
// the web server to its stored state.
void Tconfig::FormShow() {
    RadioButton1.SetChecked(text::StrToBool(TStartForm::ReadCf(TStartForm::FullAccessForAll)));
    RadioButton2.SetChecked(text::StrToBool(TStartForm::ReadCf(TStartForm::PasswordOnly)));
    RadioButton3.SetChecked(text::StrToBool(TStartForm::ReadCf(TStartForm::WinAuth)));
    Edit1.SetText(TStartForm::GetBDName());
    Edit2.SetText(text::IntToStr(TStartForm::GetWSPort()));
    CheckBox1.SetChecked(TStartForm::GetWSState());
    CheckBox2.SetChecked(TStartForm::GetWSLogState());
    // The caption shows the port that was just loaded into Edit2.
    ShowPortCaption();
    CheckBox3.SetChecked(TStartForm::GetFullShowState());
    CheckBox4.SetChecked(TStartForm::GetAutoHideState());
}

void Tconfig::RadioButton1Click() {
    // Clearing a mark writes nothing, so only the newly chosen type is stored.
    if (!RadioButton1.Checked()) return;
    SpeedButton1.SetEnabled(false);
    SpeedButton2.SetEnabled(false);
    TStartForm::SetAccessType(1);
}

void Tconfig::RadioButton2Click() {
    if (!RadioButton2.Checked()) return;
    SpeedButton1.SetEnabled(true);
    SpeedButton2.SetEnabled(false);
    TStartForm::SetAccessType(2);
}

void Tconfig::RadioButton3Click() {
    if (!RadioButton3.Checked()) return;
    SpeedButton1.SetEnabled(false);
    SpeedButton2.SetEnabled(true);
    TStartForm::SetAccessType(3);
    // Nobody could log in: have at least one user added at once.
    if ((TStartForm::GetWinAuthUsers(1) + TStartForm::GetWinAuthUsers(2) + TStartForm::GetWinAuthUsers(3)).empty()) {
        Button1.SetFocus();
        domain->ShowModal();
    }
}

void Tconfig::SpeedButton1Click() { formnewpass->ShowModal(); }

void Tconfig::SpeedButton2Click() {
    Button1.SetFocus();
    domain->ShowModal();
}

void Tconfig::SpeedButton4Click() {
    // The list is refilled from the current aliases on each press, so aliases that no longer exist
    // drop out.
    ComboBox1.Clear();
    for (const std::string& name : db::Session::GetAliasNames()) ComboBox1.Items().Add(name);
    const int count = ComboBox1.Items().Count();
    // With no aliases the list stays empty and nothing is selected.
    if (count == 0) return;
    // An alias named velmor in any letter case is preferred, otherwise the first one: for the
    // aliases Test and VELMOR the index is 1.
    int index = 0;
    for (int i = 0; i < count; ++i) {
        if (text::LowerCase(ComboBox1.Items().Get(i)) == "velmor") {
            index = i;
            break;
        }
    }
    ComboBox1.SetItemIndex(index);
}

void Tconfig::SpeedButton3Click() {
    Edit1.SetText(ComboBox1.Text());
    // The database name is stored only here, not when the list selection changes.
    TStartForm::SetBDName(Edit1.Text());
}

void Tconfig::SpeedButton5Click() {
    http::TIdHTTPServer& server = StartForm->IdHTTPServer1;
    try {
        // The server runs again on the new port only if it was running before.
        const bool wasActive = server.Active();
        server.SetActive(false);
        server.Bindings.Clear();
        // A non-numeric port throws from StrToInt and lands in the catch.
        server.Bindings.Add(text::StrToInt(Edit2.Text()));
        server.SetActive(wasActive);
        // The port is stored only after the binding and the switch have both succeeded.
        TStartForm::SetWSPort(static_cast<uint32_t>(text::StrToInt(Edit2.Text())));
        ShowPortCaption();
    } catch (const std::exception&) {
        // The error code is taken first, before the calls below can replace it.
        const int cause = os::GetLastError();
        server.Bindings.Clear();
        // The bindings go back to the stored port.
        server.Bindings.Add(TStartForm::GetWSPort());
        ui::MessageBox(this,
                       "Некорректный номер порта веб-сервера (" + os::SysErrorMessage(cause) +
                           "). Укажите допустимое значение.",
                       "Ошибка", ui::MB_OK | ui::MB_ICONERROR);
    }
}

void Tconfig::CheckBox1Click() {
    http::TIdHTTPServer& server = StartForm->IdHTTPServer1;
    try {
        server.SetActive(CheckBox1.Checked());
        // The state is stored only after the switch succeeds; on failure the stored state and the
        // server are both set off.
        TStartForm::SetWSState(CheckBox1.Checked());
    } catch (const std::exception&) {
        const int cause = os::GetLastError();
        TStartForm::SetWSState(false);
        server.SetActive(false);
        ui::MessageBox(this,
                       "При попытке запуска веб-сервера возникли ошибки (" + os::SysErrorMessage(cause) +
                           "). Веб-сервер не запущен.",
                       "Ошибка", ui::MB_OK | ui::MB_ICONERROR);
    }
}

void Tconfig::CheckBox2Click() { TStartForm::SetWSLogState(CheckBox2.Checked()); }

void Tconfig::CheckBox3Click() { TStartForm::SetFullShowState(CheckBox3.Checked()); }

void Tconfig::CheckBox4Click() { TStartForm::SetAutoHideState(CheckBox4.Checked()); }

// The port as typed, applied or not.
void Tconfig::Label4Click() { ui::ShellOpen("http://localhost:" + Edit2.Text(), ui::ShowCommand::Normal); }

void Tconfig::Button1Click() { Close(); }

// For port 8080 the label's text gets (8080) inserted; it is refreshed on load and after a
// successful apply.
void Tconfig::ShowPortCaption() { Label3.SetCaption("Порт веб-сервера (" + Edit2.Text() + "):"); }
