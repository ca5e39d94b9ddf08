/*
 * Declares the purchase plan dialog: its panel, two option boxes and finish button, the plan
 * query, the save dialog, and the handlers wired in its constructor.
 */
#pragma once
// The purchase plan window.
#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"

class Tgetplan : public ui::Form {
public:
    Tgetplan();

    ui::Panel Panel1{*this};
    ui::CheckBox CheckBox1{Panel1};
    ui::CheckBox CheckBox2{Panel1};
    ui::Button Button1{Panel1};

    db::Query Query1;  // the plan query
    ui::SaveDialog SaveDialog1;

    void FormShow();
    void ApplyTables();
    void Button1Click();
};

extern Tgetplan* getplan;
