#include "shell/conf.h"

Tconfig* config = nullptr;

Tconfig::Tconfig() {
    SetCaption("Настройки приложения");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(442, 450);
    Edit1.SetReadOnly(true);
}
