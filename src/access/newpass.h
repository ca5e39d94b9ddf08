#pragma once
// The password change dialog.
#include "platform/ui/Form.h"

class Tformnewpass : public ui::Form {
public:
    Tformnewpass();
};

extern Tformnewpass* formnewpass;
