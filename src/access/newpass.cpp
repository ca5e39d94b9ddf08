/*
 * Builds the password change dialog in code: one masked box, a check box that unmasks it, and
 * Apply and Close buttons. Apply, which Enter in the box also reaches, refuses a password holding
 * a forbidden character. Otherwise it hands the password to AccessControl::SetSysPassword, reports
 * its length, clears the box and closes. Close changes nothing.
 */
#include "access/newpass.h"

#include <string>

#include "access/AccessControl.h"
#include "access/Pictures.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Layout.h"

Tformnewpass* formnewpass = nullptr;

namespace {

constexpr char MaskChar = '\x95';  // "•"
// Font heights for the masked and the shown password; CheckBox1Click switches between them
// together with the mask.
constexpr int MaskedFontHeight = 24;
constexpr int ClearFontHeight = 16;

// The mask character could not be told from a masked letter, and TAB or a line break would not
// survive the single-line box.
bool HoldsForbiddenCharacter(const std::string& password) {
    // Any one of the four characters refuses the whole password. An empty password holds none of
    // them and is accepted.
    return password.find_first_of(std::string{MaskChar, '\t', '\r', '\n'}) != std::string::npos;
}

// A 2-pixel lowered rule spanning the box's width, drawn above and below the password box.
void Line(ui::Panel& panel, int top) {
    panel.SetBounds(80, top, 225, 2);
    panel.SetBevelOuter(ui::Panel::Bevel::Lowered);
}

}  // namespace

Tformnewpass::Tformnewpass() {
    SetCaption("Смена пароля");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(319, 214);

    Image1.SetBounds(0, 0, 319, 59);
    // The same banner as the login dialog.
    Image1.SetPicture(pictures::LoginHeader);
    ui::Place(Label3, {8, 70, 0, 13}, "  Укажите новый пароль для полноправного входа:");
    ui::Place(Label2, {24, 104, 0, 13}, "Пароль:");
    Line(Panel6, 92);
    Edit2.SetBounds(80, 95, 225, 30);
    Edit2.SetFont("Microsoft Sans Serif", MaskedFontHeight);
    Edit2.SetPasswordChar(MaskChar);
    Edit2.SetMaxLength(255);
    Edit2.SetTabOrder(0);
    Line(Panel5, 126);
    ui::Place(CheckBox1, {80, 136, 225, 17}, "отображать пароль при вводе");
    CheckBox1.SetTabOrder(1);
    ui::Place(Button1, {136, 176, 81, 25}, "Применить");
    Button1.SetTabOrder(2);
    ui::Place(Button2, {224, 176, 81, 25}, "Закрыть");
    Button2.SetTabOrder(3);

    OnShow = [this] { FormShow(); };
    Edit2.OnKeyUp = [this](uint16_t& key, ui::ShiftState shift) { Edit2KeyUp(key, shift); };
    CheckBox1.OnClick = [this] { CheckBox1Click(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
}

void Tformnewpass::FormShow() { Edit2.SetFocus(); }

void Tformnewpass::Edit2KeyUp(uint16_t& Key, ui::ShiftState) {
    // Enter goes through the button's click, so it takes the same path as pressing Apply.
    if (Key == ui::VK_RETURN) Button1.Click();
}

void Tformnewpass::CheckBox1Click() {
    if (CheckBox1.Checked()) {
        // A password character of 0 removes the mask.
        Edit2.SetPasswordChar(0);
        Edit2.SetFontHeight(ClearFontHeight);
    } else {
        Edit2.SetPasswordChar(MaskChar);
        Edit2.SetFontHeight(MaskedFontHeight);
    }
}

void Tformnewpass::Button1Click() {
    // The focus returns to the box first, so after the error box the user can retype straight
    // away.
    Edit2.SetFocus();
    const std::string password = Edit2.Text();
    if (HoldsForbiddenCharacter(password)) {
        ui::MessageBox(this, "Пароль не был изменен. Введены недопустимые символы.", "Смена пароля",
                       ui::MB_OK | ui::MB_ICONERROR);
        return;
    }
    AccessControl::SetSysPassword(password);
    // The length is the string's size, so a password of 8 characters reports 8.
    ui::MessageBox(this, "Пароль успешно изменен (длина - " + std::to_string(password.size()) + " символов).",
                   "Смена пароля", ui::MB_OK | ui::MB_ICONINFORMATION);
    // The box is cleared before closing, so the next showing starts empty.
    Edit2.Clear();
    Close();
}

void Tformnewpass::Button2Click() { Close(); }
