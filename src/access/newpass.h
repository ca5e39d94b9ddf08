#pragma once
// The password change dialog: the system password of access type 2 is set here, asked for once and
// stored as its salted digest the moment it is accepted.
#include <cstdint>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class Tformnewpass : public ui::Form {
public:
    Tformnewpass();

    ui::Image Image1{*this};
    ui::Label Label3{*this};
    ui::Label Label2{*this};
    ui::Panel Panel6{*this};
    ui::Edit Edit2{*this};
    ui::Panel Panel5{*this};
    ui::CheckBox CheckBox1{*this};
    ui::Button Button1{*this};
    ui::Button Button2{*this};

    void FormShow();
    void Edit2KeyUp(uint16_t& Key, ui::ShiftState Shift);
    void CheckBox1Click();
    void Button1Click();
    void Button2Click();
};

extern Tformnewpass* formnewpass;
