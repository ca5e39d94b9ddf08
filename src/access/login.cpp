#include "access/login.h"

Tformlogin* formlogin = nullptr;

Tformlogin::Tformlogin() {
    SetCaption("Вход в \"VELMOR\"");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetStayOnTop(true);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(319, 238);
}
