#include "maintenance/RawRunSQL.h"

TRunSQL* RunSQL = nullptr;

TRunSQL::TRunSQL() {
    SetCaption("Выполнить SQL запрос");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(424, 191);
}
