#include "catalogue/searchreactiv.h"

uint8_t SearchCaller = 0;
Tsearchim* searchim = nullptr;

Tsearchim::Tsearchim() {
    SetCaption("Поиск кода предмета");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(639, 349);
    Edit1.SetBounds(16, 32, 609, 21);
    Edit1.SetMaxLength(31);
}
