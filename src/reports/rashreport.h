#pragma once
// The consumption report window.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class Trarep : public ui::Form {
public:
    Trarep();

    // The chart's item code; the information window, opened as a picker, writes its code box here.
    ui::Edit Edit1{*this};
};

extern Trarep* rarep;
