/*
 * Builds the login dialog's fixed layout in code and wires its handlers to the controls. FormShow
 * picks one of three layouts by the access type, and FormCloseQuery, run on every close attempt,
 * turns a confirmed attempt into AuthECode. LoginConfirmed is the state they share: it is reset at
 * each show, set by OK, by Enter in either box or by the timer tick, and read on closing. Cancel
 * and the window's close box leave it false, so AuthECode becomes 0 without asking the login
 * decision.
 */
#include "access/login.h"

#include <string>

#include "access/AccessControl.h"
#include "access/Pictures.h"
#include "platform/text/Regional.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Layout.h"
#include "settings/SettingsStore.h"

Tformlogin* formlogin = nullptr;

namespace {

// Stands in the password box while no password is asked for; never tested.
const std::string NoAuthPlaceholder = "********";

// A 2-pixel lowered panel used as a frame edge; the five calls below outline the box from y 92 to
// 198, with a divider at 142.
void PlaceLine(ui::Panel& line, int left, int top, int width, int height) {
    line.SetBounds(left, top, width, height);
    line.SetBevelOuter(ui::Panel::Bevel::Lowered);
}

}  // namespace

Tformlogin::Tformlogin() {
    SetCaption("Вход в \"VELMOR\"");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetStayOnTop(true);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(319, 238);

    Image1.SetBounds(0, 0, 319, 59);
    Image1.SetPicture(pictures::LoginHeader);
    // Three pixels above the designed place: the domain prompt's second line clears the box's frame.
    ui::Place(Label3, {8, 63, 303, 13}, "  Авторизация отключена.");

    PlaceLine(Panel2, 8, 92, 303, 2);
    PlaceLine(Panel3, 8, 196, 303, 2);
    PlaceLine(Panel4, 8, 92, 2, 106);
    PlaceLine(Panel5, 309, 92, 2, 106);
    PlaceLine(Panel6, 8, 142, 303, 2);

    ui::Place(Label1, {20, 98, 80, 13}, "Пользователь:");
    Panel1.SetBounds(20, 113, 22, 22);
    Panel1.SetBevelOuter(ui::Panel::Bevel::None);
    Panel1.SetColor(ui::clWindow);
    Image2.SetBounds(3, 3, 16, 16);
    Image2.SetPicture(pictures::LoginUser);
    Edit1.SetBounds(42, 113, 257, 22);
    Edit1.SetMaxLength(255);
    Edit1.SetTabOrder(1);
    Edit1.OnKeyUp = [this](uint16_t& key, ui::ShiftState shift) { Edit1KeyUp(key, shift); };

    ui::Place(Label2, {20, 148, 40, 13}, "Пароль:");
    Edit2.SetBounds(20, 163, 279, 28);
    Edit2.SetMaxLength(255);
    Edit2.SetPasswordChar('•');
    Edit2.SetFont("Microsoft Sans Serif", 24);
    Edit2.SetTabOrder(2);
    // The password box shares the user box's key-up handler, so Enter in either box confirms.
    Edit2.OnKeyUp = [this](uint16_t& key, ui::ShiftState shift) { Edit1KeyUp(key, shift); };

    // Neither button is the default or the cancel button: Enter confirms through the boxes' key-up
    // handler and Esc does nothing.
    ui::Place(Button1, {148, 206, 75, 25}, "ОК");
    Button1.SetTabOrder(3);
    Button1.OnClick = [this] { Button1Click(); };
    ui::Place(Button2, {232, 206, 75, 25}, "Отмена");
    // Cancel is first in the tab order, then the name, the password and OK.
    Button2.SetTabOrder(0);
    Button2.OnClick = [this] { Button2Click(); };

    Timer1.OnTimer = [this] { Timer1Timer(); };
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
}

void Tformlogin::FormShow() {
    LoginConfirmed = false;
    // Access type 1 has no authorization and 2 uses the system password; every other value,
    // unexpected ones included, gets the domain layout.
    switch (AccessControl::GetAccessType()) {
    case 1: ShowNoAuthMode(); break;
    case 2: ShowPasswordMode(); break;
    default: ShowDomainMode(); break;
    }
}

// Nothing can be typed or pressed: both boxes are locked and both buttons are off. The timer then
// closes the dialog confirmed, so the login decision still runs, with the fixed name and the
// placeholder.
void Tformlogin::ShowNoAuthMode() {
    Label3.SetCaption("  Авторизация отключена.");
    Edit1.SetReadOnly(true);
    Edit1.SetText("root");
    Edit2.SetText(NoAuthPlaceholder);
    Edit2.SetEnabled(false);
    Button1.SetEnabled(false);
    Button2.SetEnabled(false);
    // The callback is optional; when none is set, the main window's re-login button is not
    // touched.
    if (OnReloginEnabled) OnReloginEnabled(false);
    Timer1.SetEnabled(true);
}

// The name is fixed, and the password is cleared at every show and receives the focus.
void Tformlogin::ShowPasswordMode() {
    Label3.SetCaption("  Введите пароль для доступа:");
    Edit1.SetReadOnly(true);
    Edit2.SetEnabled(true);
    Edit1.SetText("root");
    Edit2.Clear();
    Button1.SetEnabled(true);
    Button2.SetEnabled(true);
    if (OnReloginEnabled) OnReloginEnabled(true);
    Edit2.SetFocus();
}

// The name box keeps its text, so the last name is offered again; focus goes to whichever box
// still needs typing.
void Tformlogin::ShowDomainMode() {
    Label3.SetCaption("  Введите имя пользователя и пароль для домена \r\n" + AccessControl::GetWinAuthDomain() + ":");
    Edit1.SetReadOnly(false);
    Edit2.SetEnabled(true);
    Button1.SetEnabled(true);
    Button2.SetEnabled(true);
    if (OnReloginEnabled) OnReloginEnabled(true);
    Edit2.Clear();
    if (Edit1.Text().empty()) Edit1.SetFocus();
    else Edit2.SetFocus();
}

void Tformlogin::Button1Click() {
    LoginConfirmed = true;
    Close();
}

void Tformlogin::Button2Click() { Close(); }

// Only Enter acts; the key is not consumed, and other keys do nothing.
void Tformlogin::Edit1KeyUp(uint16_t& Key, ui::ShiftState) {
    if (Key != ui::VK_RETURN) return;
    LoginConfirmed = true;
    Close();
}

// The timer is disabled first so it fires once per show; ShowNoAuthMode enables it again.
void Tformlogin::Timer1Timer() {
    Timer1.SetEnabled(false);
    LoginConfirmed = true;
    Close();
}

void Tformlogin::FormCloseQuery(bool& CanClose) {
    // Before anything can fail or refuse: the main window is usable after every attempt.
    if (OnCloseAttempt) OnCloseAttempt();
    // An unconfirmed close skips the decision and records 0.
    AuthECode = LoginConfirmed ? AccessControl::Auth(Edit1.Text(), Edit2.Text()) : 0;
    // Codes 1 to 3 inform, codes 5 and up are errors, and any other code warns. Only an error
    // keeps the dialog open.
    unsigned icon = ui::MB_ICONWARNING;
    if (AuthECode >= 1 && AuthECode <= 3) icon = ui::MB_ICONINFORMATION;
    else if (AuthECode >= 5) icon = ui::MB_ICONERROR;
    // With full access for all, AuthECode is still set, but the result is neither shown nor able
    // to refuse the close.
    if (text::StrToBool(SettingsStore::ReadCf(SettingsStore::FullAccessForAll))) return;
    std::string resultText;
    AccessControl::GetAuthECodeText(AuthECode, resultText);
    ui::MessageBox(this, resultText, "Результат авторизации", ui::MB_OK | ui::MB_TOPMOST | icon);
    if (icon != ui::MB_ICONERROR) return;
    // After an error the flag is cleared, so the next attempt must be confirmed again. The close
    // is refused and the focus returns to the password.
    LoginConfirmed = false;
    CanClose = false;
    Edit2.SetFocus();
}
