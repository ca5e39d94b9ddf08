#include "access/AC.h"

TAuthCheck* AuthCheck = nullptr;

TAuthCheck::TAuthCheck() {
    SetCaption("Средство проверки работы авторизации");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(319, 310);
}
