#pragma once
// The search by name dialog.
#include <cstdint>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

// Who opened the search dialog: 0 the item information window, any other value the entry window.
extern uint8_t SearchCaller;

class Tsearchim : public ui::Form {
public:
    Tsearchim();

    // The search text; the caller puts its item's name in before showing the dialog.
    ui::Edit Edit1{*this};
};

extern Tsearchim* searchim;
