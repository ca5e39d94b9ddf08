/*
 * Builds the authentication test dialog and runs its one check. The constructor lays out every
 * control for a client width of 319, anchors them, and then widens the form so that the anchored
 * controls stretch or move. Between handlers, the state lives in the controls. The radio buttons
 * set Panel9's caption to empty or "^". Typing "^" in the domain box strips it and checks the
 * LogonUser button. The test button joins Panel9's caption to the domain text and passes it to
 * AccessControl::SYSLogon, then shows the verdict with the password masked.
 */
#include "access/AC.h"

#include <algorithm>
#include <initializer_list>

#include "access/AccessControl.h"
#include "access/Pictures.h"
#include "access/SSPIValidatePassword.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Layout.h"

TAuthCheck* AuthCheck = nullptr;

TAuthCheck::TAuthCheck() {
    SetCaption("Средство проверки работы авторизации");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(319, 310);
    SetFont("MS Sans Serif", 11);

    Image1.SetBounds(0, 0, 321, 59);
    Image1.SetPicture(pictures::LoginHeader);
    ui::Place(Label3, {8, 66, 303, 13}, " Укажите существующие доменные имя пользователя");
    ui::Place(Label5, {8, 80, 303, 13}, "и пароль для проверки работы системы авторизации:");

    // Each box lies between two sunken lines; the user and domain boxes start after a picture or
    // prefix panel and a white patch, which together look like one box.
    struct Box {
        ui::Label& label;
        const char* caption;
        ui::Panel& over;
        ui::Control& edit;
        ui::Panel& under;
        int top;
        int height;
        int indent;
    };
    // Worked for the user box at top 100: label at 100, upper line at 115, edit at 118 (height
    // 21), lower line at 140. Its indent of 24 leaves x 8 to 32 free for Panel1 (20 wide) and
    // Panel11 (4 wide), both placed at top 118. The domain box at 197 puts its edit at 215, where
    // Panel9 and Panel12 sit.
    for (const Box& box : {Box{Label1, "Пользователь:", Panel2, Edit1, Panel3, 100, 21, 24},
                           Box{Label2, "Пароль:", Panel4, Edit2, Panel5, 144, 30, 0},
                           Box{Label4, "Домен:", Panel6, Edit3, Panel7, 197, 21, 24}}) {
        box.label.SetBounds(8, box.top, 100, 13);
        box.label.SetCaption(box.caption);
        box.over.SetBounds(8, box.top + 15, 303, 2);
        box.over.SetBevelOuter(ui::Panel::Bevel::Lowered);
        box.edit.SetBounds(8 + box.indent, box.top + 18, 303 - box.indent, box.height);
        box.under.SetBounds(8, box.top + 19 + box.height, 303, 2);
        box.under.SetBevelOuter(ui::Panel::Bevel::Lowered);
    }
    // These panels are white and unbevelled so that they merge with the white edit beside them.
    for (ui::Panel* patch : {&Panel1, &Panel11, &Panel9, &Panel12}) {
        patch->SetColor(ui::clWhite);
        patch->SetBevelOuter(ui::Panel::Bevel::None);
    }
    Panel1.SetBounds(8, 118, 20, 21);
    Panel1.SetBorderSingle(true);
    Image2.SetBounds(1, 1, 18, 18);
    Image2.SetTransparent(true);
    Image2.SetPicture(pictures::UserHead);
    Panel11.SetBounds(28, 118, 4, 21);
    Panel9.SetBounds(8, 215, 20, 21);
    Panel9.SetBorderSingle(true);
    Panel12.SetBounds(28, 215, 4, 21);

    Edit1.SetMaxLength(255);
    Edit1.SetTabOrder(0);
    Edit2.SetPasswordChar('\x95');
    Edit2.SetFont("Microsoft Sans Serif", 24);
    Edit2.SetMaxLength(255);
    Edit2.SetTabOrder(1);
    Edit3.SetMaxLength(255);
    Edit3.SetTabOrder(2);

    ui::Place(Label6, {8, 250, 40, 13}, "Метод:");
    ui::Place(RadioButton1, {56, 248, 60, 17}, "SSPI");
    RadioButton1.SetChecked(true);
    RadioButton1.SetTabOrder(3);
    ui::Place(RadioButton2, {124, 248, 90, 17}, "LogonUser");
    RadioButton2.SetTabOrder(4);
    ui::Place(Button1, {156, 278, 75, 25}, "Тест");
    Button1.SetTabOrder(5);
    ui::Place(Button2, {236, 278, 75, 25}, "Закрыть");
    Button2.SetTabOrder(6);

    // Wide enough for the whole caption in a window manager's title bar: the header, the boxes and their
    // lines stretch, the buttons keep to the right.
    for (ui::Control* c : std::initializer_list<ui::Control*>{&Image1, &Panel2, &Edit1, &Panel3, &Panel4, &Edit2, &Panel5,
                                                           &Panel6, &Edit3, &Panel7})
        c->SetAnchors(ui::akLeft | ui::akTop | ui::akRight);
    Button1.SetAnchors(ui::akRight | ui::akTop);
    Button2.SetAnchors(ui::akRight | ui::akTop);
    // This comes after the anchors so that the 65 extra pixels reach them: Edit1 grows from 279 to
    // 344 wide, and Button2 moves from x 236 to 301.
    SetClientSize(384, 310);

    RadioButton1.OnClick = [this] { RadioButton1Click(); };
    RadioButton2.OnClick = [this] { RadioButton2Click(); };
    Edit3.OnKeyUp = [this](uint16_t&, ui::ShiftState) { Edit3KeyUp(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
}

// Because of the clamp, an empty password still shows one asterisk.
std::string TAuthCheck::StarGen(int n) { return std::string(static_cast<size_t>(std::max(n, 1)), '*'); }

void TAuthCheck::RadioButton1Click() { Panel9.SetCaption(""); }

void TAuthCheck::RadioButton2Click() { Panel9.SetCaption("^"); }

void TAuthCheck::Edit3KeyUp() {
    std::string domainText = Edit3.Text();
    if (domainText.find('^') == std::string::npos) return;
    // The caret stays where the user types, less the markers taken out before it.
    const int caret = Edit3.SelStart();
    // Only markers left of the caret move it. For "ab^c" with the caret at 3, one marker lies
    // before it, so the caret lands at 2 in "abc". The min keeps the count inside the text.
    const auto before = std::count(domainText.begin(), domainText.begin() + std::min<size_t>(caret, domainText.size()), '^');
    std::erase(domainText, '^');
    Edit3.SetText(domainText);
    Edit3.SetSelStart(caret - static_cast<int>(before));
    RadioButton2.SetChecked(true);
}

void TAuthCheck::Button1Click() {
    const std::string password = Edit2.Text();
    // Panel9's caption comes before the domain, so the report shows "^" when LogonUser was chosen.
    const std::string report = "\r\n\r\nLogin: " + Edit1.Text() + "\r\nPassword: " +
                               StarGen(static_cast<int>(password.size())) + "\r\nDomain: " + Panel9.Caption() +
                               Edit3.Text();
    bool accepted = false;  // a check that could not run is a refusal: the test tells no causes apart
    try {
        // The prefix travels inside the domain argument; SYSLogon uses LogonUser when it finds a
        // "^" and the SSPI check otherwise.
        accepted = AccessControl::SYSLogon(Panel9.Caption() + Edit3.Text(), Edit1.Text(), password);
    } catch (const CredentialCheckNotRun&) {
    }
    if (accepted)
        ui::MessageBox(this, "Авторизация прошла успешно." + report, "Тест авторизации - успех",
                       ui::MB_ICONINFORMATION | ui::MB_OK);
    else
        ui::MessageBox(this, "Авторизация была неудачна." + report, "Тест авторизации - отказ",
                       ui::MB_ICONWARNING | ui::MB_OK);
}

void TAuthCheck::Button2Click() { Close(); }
