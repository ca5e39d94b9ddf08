#pragma once
// The authentication test window.
#include "platform/ui/Form.h"

class TAuthCheck : public ui::Form {
public:
    TAuthCheck();
};

extern TAuthCheck* AuthCheck;
