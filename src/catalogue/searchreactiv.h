#pragma once
// The search by name dialog.
#include "platform/ui/Form.h"

class Tsearchim : public ui::Form {
public:
    Tsearchim();
};

extern Tsearchim* searchim;
