#pragma once
// The consumption report window.
#include "platform/ui/Form.h"

class Trarep : public ui::Form {
public:
    Trarep();
};

extern Trarep* rarep;
