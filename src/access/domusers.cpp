#include "access/domusers.h"

Tdusers* dusers = nullptr;

Tdusers::Tdusers() {
    SetCaption("Добавление пользователей и групп");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(411, 237);
}
