#pragma once
// The login dialog.
#include "platform/ui/Form.h"

class Tformlogin : public ui::Form {
public:
    Tformlogin();
};

extern Tformlogin* formlogin;
