#include "catalogue/searchinfo.h"

Tinfoform* infoform = nullptr;

Tinfoform::Tinfoform() {
    SetCaption("Поиск и просмотр информации о реактиве/оборудовании");
    SetBorderStyle(ui::BorderStyle::Sizeable);
    SetPosition(ui::Position::MainFormCenter);
    SetBounds(Left(), Top(), 435, 430);
}
