#pragma once
// The domain users and rights dialog: the domain against which domain logons are verified (page
// "Общие", with the domain editor) and the three per-level user lists shown as one list in which
// every name carries one level (page "Безопасность"). Every change is written at once.
#include <cstdint>
#include <string>

#include "platform/auth/Network.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/PageControl.h"

class Tdomain : public ui::Form {
public:
    Tdomain();

    ui::PageControl PageControl1{*this};
    ui::TabSheet TabSheet1{PageControl1, "Общие"};
    ui::TabSheet TabSheet2{PageControl1, "Безопасность"};

    ui::Image Image1{TabSheet1};
    ui::Label Label10{TabSheet1};
    // The stored domain; read by the item information sheet.
    ui::Label Label1{TabSheet1};
    ui::Button Button1{TabSheet1};
    ui::Bevel Bevel1{TabSheet1};
    ui::Label Label2{TabSheet1};
    ui::ComboBox ComboBox1{TabSheet1};
    ui::Button Button2{TabSheet1};
    ui::Button Button6{TabSheet1};

    ui::Label Label3{TabSheet2};
    ui::ListView ListView1{TabSheet2};
    ui::Button Button5{TabSheet2};
    ui::Button Button4{TabSheet2};
    ui::Label Label4{TabSheet2};
    ui::Label Label5{TabSheet2};
    ui::Label Label6{TabSheet2};
    ui::Panel Panel1{TabSheet2};
    ui::Label Label7{Panel1};
    ui::CheckBox CheckBox1{Panel1};  // level 3
    ui::Label Label8{Panel1};
    ui::CheckBox CheckBox2{Panel1};  // level 2
    ui::Label Label9{Panel1};
    ui::CheckBox CheckBox3{Panel1};  // level 1

    ui::Button Button3{*this};
    ui::ImageList ImageList1{18, 18};

    // Rebuilds ListView1 from the three lists.
    void LoadLocalUserList();
    // Shows the name's highest level in the three boxes; a name in no list leaves them as they are.
    void FindUserPriv(const std::string& name);
    // Whether ListView1 shows the name, without regard to case.
    bool TryListVUser(const std::string& name);
    // Adds the name to the level's list unless the list holds it exactly.
    void AddToUserPriv(const std::string& name, uint8_t level);
    // When the level's list holds the name exactly, removes every entry equal to it without
    // regard to case.
    void DelFromUserPriv(const std::string& name, uint8_t level);
    // The candidate domains: this computer's name first, then the network's domains.
    std::string DomainsList();

    void FormShow();
    void FormCloseQuery(bool& CanClose);
    void ListView1SelectItem(ui::ListItem& Item, bool Selected);
    void CheckBox1MouseUp();
    void CheckBox2MouseUp();
    void CheckBox3MouseUp();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();

private:
    // A rights box released by the mouse: the selected name gets level L and loses A and B.
    void SetLevel(ui::CheckBox& own, uint8_t L, ui::CheckBox& boxA, uint8_t A, ui::CheckBox& boxB, uint8_t B);
    // Access type 1, with the settings dialog's radio button.
    static void FallBackToNoAuthorization();
};

extern Tdomain* domain;

// This computer's name in upper case.
std::string GetLocalHostName();
// Appends every domain found beneath the resource (nullptr: the top of the network), each
// followed by CR LF; descends into every container.
void EnumNetDomains(const auth::NETRESOURCEA* resource, std::string& text);
