#pragma once
// The domain user picker.
#include "platform/ui/Form.h"

class Tdusers : public ui::Form {
public:
    Tdusers();
};

extern Tdusers* dusers;
