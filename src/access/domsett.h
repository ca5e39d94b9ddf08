#pragma once
// The domain users and rights dialog.
#include "platform/ui/Form.h"

class Tdomain : public ui::Form {
public:
    Tdomain();
};

extern Tdomain* domain;
