#pragma once
// The stock movement entry window.
#include "platform/ui/Form.h"

class Tpriras : public ui::Form {
public:
    Tpriras();
};

extern Tpriras* priras;
