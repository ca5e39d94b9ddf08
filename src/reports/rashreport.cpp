#include "reports/rashreport.h"

Trarep* rarep = nullptr;

Trarep::Trarep() {
    SetCaption("Формирование расходной отчетности");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(528, 298);
}
