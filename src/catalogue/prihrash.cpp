#include "catalogue/prihrash.h"

Tpriras* priras = nullptr;

Tpriras::Tpriras() {
    SetCaption("Ввод сведений о приходе или расходе");
    SetPosition(ui::Position::ScreenCenter);
    SetBounds(Left(), Top(), 473, 504);
}
