#pragma once
// The settings dialog.
#include "platform/ui/Form.h"

class Tconfig : public ui::Form {
public:
    Tconfig();

    // The alias in use; read-only.
    ui::Edit Edit1{*this};
};

extern Tconfig* config;
