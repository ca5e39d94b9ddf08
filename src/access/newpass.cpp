#include "access/newpass.h"

Tformnewpass* formnewpass = nullptr;

Tformnewpass::Tformnewpass() {
    SetCaption("Смена пароля");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(319, 214);
}
