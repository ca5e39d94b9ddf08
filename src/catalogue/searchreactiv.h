#pragma once
// The search by name dialog: lists the items whose name contains the typed text while the user types,
// and hands the chosen item's code back to the window that opened it, which then shows that item.
#include <cstdint>

#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Form.h"

// Who opened the dialog, set by the caller before the showing: 0 the item information window, any
// other value the stock movement entry window.
extern uint8_t SearchCaller;

class Tsearchim : public ui::Form {
public:
    Tsearchim();

    // The name query; it keeps the first alias it is given in a run.
    db::Query Query1;
    db::DataSource DataSource1;

    ui::Label Label1{*this};
    ui::Edit Edit1{*this};
    ui::Label Label2{*this};
    ui::DBGrid DBGrid1{*this};
    ui::Button Button2{*this};

    // Lists the items whose name contains the text of Edit1.
    void SearchReq();

    void FormShow();
    void Edit1KeyUp(uint16_t& Key, ui::ShiftState Shift);
    void Button2Click();
};

extern Tsearchim* searchim;
