#include "catalogue/searchreactiv.h"

Tsearchim* searchim = nullptr;

Tsearchim::Tsearchim() {
    SetCaption("Поиск кода предмета");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(639, 349);
}
