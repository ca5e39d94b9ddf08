#include "access/domsett.h"

Tdomain* domain = nullptr;

Tdomain::Tdomain() {
    SetCaption("Пользователи домена и их права");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(359, 389);
}
