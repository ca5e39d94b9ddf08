#pragma once
// The SQL console.
#include "platform/ui/Form.h"

class TRunSQL : public ui::Form {
public:
    TRunSQL();
};

extern TRunSQL* RunSQL;
