/*
 * Drives the dialog that picks a user or group to be granted access in the domain dialog. FormShow
 * lists the all-users entry followed by the stored domain's normal accounts. OK hands the selected
 * name to the domain dialog through its global pointer, at level 1, and switches the access type
 * to 3. Clicking the radio button makes the list editable and attaches the popup menu, whose N1
 * and N2 handlers add a new entry or rename the selected one.
 */
#include "access/domusers.h"

#include <vector>

#include "access/AccessControl.h"
#include "access/Pictures.h"
#include "access/Services.h"
#include "access/UserList.h"
#include "access/domsett.h"
#include "platform/auth/Users.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"
#include "platform/ui/Layout.h"

Tdusers* dusers = nullptr;

Tdusers::Tdusers() {
    SetCaption("Добавление пользователей и групп");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(411, 237);
    SetFont("MS Sans Serif", 11);

    ui::Place(Label1, {8, 8, 100, 13}, "Список имен с:");
    Panel2.SetBounds(8, 24, 395, 2);
    Panel2.SetBevelOuter(ui::Panel::Bevel::Lowered);
    Edit1.SetBounds(32, 27, 371, 21);
    Edit1.SetReadOnly(true);
    Edit1.SetTabStop(false);
    Panel4.SetBounds(28, 27, 4, 21);
    Panel4.SetColor(ui::clWhite);
    Panel4.SetBevelOuter(ui::Panel::Bevel::None);
    Panel1.SetBounds(8, 27, 20, 21);
    Panel1.SetColor(ui::clWhite);
    Panel1.SetBevelOuter(ui::Panel::Bevel::None);
    Image2.SetBounds(2, 2, 16, 16);
    Image2.SetTransparent(true);
    Image2.SetPicture(pictures::Computer16);
    Panel3.SetBounds(8, 49, 395, 2);
    Panel3.SetBevelOuter(ui::Panel::Bevel::Lowered);
    ui::Place(Label2, {8, 58, 60, 13}, "Имена:");
    ListView1.SetBounds(8, 74, 395, 122);
    ListView1.SetReadOnly(true);
    ListView1.SetSmallImages(&ImageList1);
    ListView1.SetTabOrder(0);
    ImageList1.Add(pictures::UserSingle);
    ImageList1.Add(pictures::UserGroup);
    ImageList1.Add(pictures::UserHead);
    ui::Place(Button1, {248, 206, 75, 25}, "ОК");
    Button1.SetEnabled(false);
    Button1.SetTabOrder(1);
    ui::Place(Button2, {328, 206, 75, 25}, "Отмена");
    Button2.SetTabOrder(2);
    ui::Place(RadioButton1, {8, 210, 140, 17}, "править список");
    RadioButton1.SetHint("Доступна правка существующих и добавление новых записей в список (контекстное меню)");

    OnShow = [this] { FormShow(); };
    ListView1.OnChange = [this] { ListView1Change(); };
    ListView1.OnClick = [this] { ListView1Click(); };
    ListView1.OnDblClick = [this] { ListView1DblClick(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    RadioButton1.OnClick = [this] { RadioButton1Click(); };
    N1.OnClick = [this] { N1Click(); };
    N2.OnClick = [this] { N2Click(); };
}

// Asks for level 10 records of normal accounts only and keeps the entriesRead records of this
// single call, each followed by CR LF; any result other than NERR_Success gives an empty string.
std::string Tdusers::GetUsrslistFromDomain(const std::string& domain) {
    std::vector<auth::USER_INFO_10> buffer;
    uint32_t entriesRead = 0;
    uint32_t totalEntries = 0;
    std::string names;
    if (auth::NetUserEnum(domain, 10, auth::FILTER_NORMAL_ACCOUNT, buffer, entriesRead, totalEntries) ==
        auth::NERR_Success) {
        for (uint32_t i = 0; i < entriesRead; ++i) names += buffer[i].usri10_name + "\r\n";
    }
    return names;
}

void Tdusers::FormShow() {
    ListView1.Clear();
    // The all-users entry always comes first, even when no domain is set or the enumeration
    // returns nothing.
    ui::ListItem& allUsers = ListView1.Add();
    allUsers.SetImageIndex(1);
    allUsers.SetCaption(userlist::AllUsersCaption);
    allUsers.SetStateIndex(-1);
    const std::string domainName = AccessControl::GetWinAuthDomain();
    // A stored domain corp, for example, shows as " \\CORP*".
    Edit1.SetText(" \\\\" + text::UpperCase(domainName) + "*");
    if (domainName.empty()) return;
    for (const std::string& name : text::SplitLines(GetUsrslistFromDomain(domainName))) {
        ui::ListItem& item = ListView1.Add();
        item.SetImageIndex(0);
        item.SetCaption(name);
        item.SetStateIndex(-1);
    }
}

// OK stays enabled only while an item is selected; Button1Click disables it again afterwards.
void Tdusers::ListView1Change() { Button1.SetEnabled(ListView1.Selected() != nullptr); }

void Tdusers::ListView1Click() { Button1.SetEnabled(ListView1.Selected() != nullptr); }

// Captions become editable only while RadioButton1 is checked.
void Tdusers::ListView1DblClick() {
    ui::ListItem* selected = ListView1.Selected();
    if (RadioButton1.Checked() && selected) selected->EditCaption();
}

// A name the domain dialog already shows, in any case, is skipped and this dialog stays open. A
// new name is listed there with the same image, selected, and given level 1 and its box. The
// access type then becomes 3 before this dialog closes with mrOk. The all-users caption is stored
// as "*" through EntryOf.
void Tdusers::Button1Click() {
    if (const ui::ListItem* picked = ListView1.Selected()) {
        const std::string name = picked->Caption();
        if (!domain->TryListVUser(name)) {
            ui::ListItem& entry = domain->ListView1.Add();
            entry.SetImageIndex(picked->ImageIndex());
            entry.SetCaption(name);
            entry.SetStateIndex(-1);
            domain->ListView1.SetItemIndex(domain->ListView1.Count() - 1);
            domain->CheckBox1.SetChecked(false);
            domain->CheckBox2.SetChecked(false);
            domain->CheckBox3.SetChecked(true);
            domain->AddToUserPriv(name, 1);
            StartFormServices::MarkAccessType(3);
            AccessControl::SetAccessType(3);
            SetModalResult(ui::mrOk);
        }
    }
    Button1.SetEnabled(false);
}

void Tdusers::Button2Click() { Close(); }

// Nothing here turns editing or the popup menu off again.
void Tdusers::RadioButton1Click() {
    ListView1.SetReadOnly(false);
    ListView1.SetPopupMenu(&PopupMenu1);
}

// New entries get the head picture, index 2, and open for editing at once.
void Tdusers::N1Click() {
    ui::ListItem& item = ListView1.Add();
    item.SetImageIndex(2);
    item.SetCaption("User");
    item.SetStateIndex(-1);
    item.SetFocused(true);
    item.EditCaption();
}

void Tdusers::N2Click() {
    if (ui::ListItem* selected = ListView1.Selected()) selected->EditCaption();
}
