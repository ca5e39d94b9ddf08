#pragma once
// The domain user picker: the accounts that the domain's server reports, headed by the all-users
// entry; the chosen name joins the domain dialog's list with read access and switches to domain
// authorization. In edit mode names can be edited and typed in by hand.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menus.h"

class Tdusers : public ui::Form {
public:
    Tdusers();

    ui::Label Label1{*this};
    ui::Panel Panel2{*this};
    ui::Edit Edit1{*this};
    ui::Panel Panel4{*this};
    ui::Panel Panel1{*this};
    ui::Image Image2{Panel1};
    ui::Panel Panel3{*this};
    ui::Label Label2{*this};
    ui::ListView ListView1{*this};
    ui::Button Button1{*this};
    ui::Button Button2{*this};
    ui::RadioButton RadioButton1{*this};
    ui::ImageList ImageList1{18, 18};
    ui::PopupMenu PopupMenu1{*this};
    ui::MenuItem N1{PopupMenu1, "Добавить"};
    ui::MenuItem N2{PopupMenu1, "Править"};

    // The normal accounts the domain's server reports, each followed by CR LF; empty when there
    // are none or the server does not answer.
    static std::string GetUsrslistFromDomain(const std::string& domain);

    void FormShow();
    void ListView1Change();
    void ListView1Click();
    void ListView1DblClick();
    void Button1Click();
    void Button2Click();
    void RadioButton1Click();
    void N1Click();
    void N2Click();
};

extern Tdusers* dusers;
