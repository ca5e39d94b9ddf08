#include "reports/gettingplan.h"

Tgetplan* getplan = nullptr;

Tgetplan::Tgetplan() {
    SetCaption("Формирование плана по закупкам с учетом остатков");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(369, 157);
}
