#pragma once
// The item information window.
#include "platform/ui/Form.h"

class Tinfoform : public ui::Form {
public:
    Tinfoform();
};

extern Tinfoform* infoform;
