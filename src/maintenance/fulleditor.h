#pragma once
// The table editor.
#include "platform/ui/Form.h"

class Tfulledit : public ui::Form {
public:
    Tfulledit();
};

extern Tfulledit* fulledit;
