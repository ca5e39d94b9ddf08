#pragma once
// The authentication test: tries a domain user name and password against the domain check of the
// login decision, by either method, and reports yes or no. Nothing is stored.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TAuthCheck : public ui::Form {
public:
    TAuthCheck();

    ui::Image Image1{*this};
    ui::Label Label3{*this};
    ui::Label Label5{*this};
    ui::Label Label1{*this};
    ui::Panel Panel2{*this};
    ui::Edit Edit1{*this};
    ui::Panel Panel11{*this};
    ui::Panel Panel1{*this};
    ui::Image Image2{Panel1};
    ui::Panel Panel3{*this};
    ui::Label Label2{*this};
    ui::Panel Panel4{*this};
    ui::Edit Edit2{*this};
    ui::Panel Panel5{*this};
    ui::Label Label4{*this};
    ui::Panel Panel6{*this};
    ui::Edit Edit3{*this};
    ui::Panel Panel12{*this};
    // The method prefix: empty for SSPI, "^" for LogonUser.
    ui::Panel Panel9{*this};
    ui::Panel Panel7{*this};
    ui::Label Label6{*this};
    ui::RadioButton RadioButton1{*this};
    ui::RadioButton RadioButton2{*this};
    ui::Button Button1{*this};
    ui::Button Button2{*this};

    // n asterisks, at least one.
    static std::string StarGen(int n);

    void RadioButton1Click();
    void RadioButton2Click();
    void Edit3KeyUp();
    void Button1Click();
    void Button2Click();
};

extern TAuthCheck* AuthCheck;
