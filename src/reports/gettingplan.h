#pragma once
// The purchase plan window.
#include "platform/ui/Form.h"

class Tgetplan : public ui::Form {
public:
    Tgetplan();
};

extern Tgetplan* getplan;
