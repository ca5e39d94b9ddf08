#include "maintenance/fulleditor.h"

Tfulledit* fulledit = nullptr;

Tfulledit::Tfulledit() {
    SetCaption("Редактор таблиц");
    SetPosition(ui::Position::MainFormCenter);
    SetBounds(Left(), Top(), 694, 480);
}
