/*
 * Runs the domain users and rights dialog, keeping its list view and three level boxes in step
 * with the three per-level user lists and the domain stored in AccessControl. Each change is
 * written at once. FormShow loads the domain and the merged list. Selecting a name shows its
 * level, a released box moves the name through SetLevel, Button4 removes it from every list, and
 * an emptied list falls back to access type 1. Button1 reveals and applies the domain editor,
 * which Button2 fills from the network and Button6 hands to the AuthCheck dialog.
 */
#include "access/domsett.h"

#include <memory>
#include <vector>

#include "access/AC.h"
#include "access/AccessControl.h"
#include "access/Pictures.h"
#include "access/Services.h"
#include "access/UserList.h"
#include "access/domusers.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Layout.h"

Tdomain* domain = nullptr;

namespace {

const char* const kLastUserRemoved =
    "  Вы убрали последнего доменного пользователя из списка доступа. Использование авторизации в "
    "домене Windows отключено (используется тип доступа \"полный доступ для всех, без ввода пароля\"). "
    "Однако, если сейчас здесь будет добавлен хотя бы один пользователь, авторизация в домене Windows "
    "заново будет включена.";

// The combo box hint makes ^ before the domain name choose the LogonUser method; Button6Click
// sends the name with every ^ removed and turns the marker into a radio button choice.
std::string WithoutMarker(std::string text) {
    std::erase(text, '^');
    return text;
}

}  // namespace

Tdomain::Tdomain() {
    SetCaption("Пользователи домена и их права");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(359, 389);

    PageControl1.SetBounds(8, 8, 343, 340);
    PageControl1.SetActivePage(TabSheet1);

    Image1.SetBounds(16, 16, 32, 32);
    Image1.SetTransparent(true);
    Image1.SetPicture(pictures::DomainGlobe);
    ui::Place(Label10, {64, 16, 60, 13}, "Домен:");
    ui::Place(Label1, {64, 34, 160, 13}, "localhost");
    ui::Place(Button1, {232, 22, 89, 25}, "Изменить...");
    Bevel1.SetBounds(16, 64, 305, 2);
    Bevel1.SetShape(ui::Bevel::Shape::TopLine);
    // The domain editor (Bevel1, Label2, ComboBox1, Button2, Button6) starts hidden; Button1Click
    // reveals it and FormCloseQuery hides it again.
    Bevel1.Hide();
    ui::Place(Label2, {16, 80, 80, 13}, "Имя домена:");
    Label2.Hide();
    ComboBox1.SetBounds(16, 98, 305, 21);
    ComboBox1.SetText("LOCALHOST");
    ComboBox1.SetHint("Укажите символ ^ перед именем домена, если метод авторизации SSPI не работает. "
                      "Будет применен метод LogonUser.");
    ComboBox1.SetEnabled(false);
    ComboBox1.Hide();
    ui::Place(Button2, {152, 130, 81, 25}, "Обновить");
    Button2.Hide();
    ui::Place(Button6, {240, 130, 81, 25}, "Проверить...");
    Button6.Hide();

    ui::Place(Label3, {12, 10, 90, 13}, "Пользователи:");
    ListView1.SetBounds(12, 28, 311, 130);
    ListView1.SetReadOnly(true);
    ListView1.SetSmallImages(&ImageList1);
    // Image indices are 0 for a single user, 1 for the all-users entry and 2 for the head picture;
    // the users dialog adds its pictures in the same order, so ImageIndex values carry over.
    ImageList1.Add(pictures::UserSingle);
    ImageList1.Add(pictures::UserGroup);
    ImageList1.Add(pictures::UserHead);
    ui::Place(Button5, {166, 164, 75, 25}, "Добавить...");
    ui::Place(Button4, {248, 164, 75, 25}, "Удалить");
    ui::Place(Label4, {12, 198, 90, 13}, "Разрешения для");
    ui::Place(Label5, {100, 198, 223, 13}, "?");
    ui::Place(Label6, {252, 216, 60, 13}, "Разрешить");
    Panel1.SetBounds(12, 234, 311, 64);
    Panel1.SetColor(ui::clWindow);
    Panel1.SetBevelOuter(ui::Panel::Bevel::None);
    Panel1.SetBorderSingle(true);
    struct Row {
        ui::Label& label;
        ui::CheckBox& box;
        const char* caption;
    };
    int top = 2;
    for (const Row& row : {Row{Label7, CheckBox1, "Полный доступ"}, Row{Label8, CheckBox2, "Чтение и запись"},
                           Row{Label9, CheckBox3, "Чтение"}}) {
        row.label.SetBounds(8, top + 2, 200, 13);
        row.label.SetCaption(row.caption);
        row.box.SetBounds(256, top, 17, 17);
        row.box.SetEnabled(false);
        top += 20;
    }

    ui::Place(Button3, {276, 356, 75, 25}, "Закрыть");

    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    ListView1.OnSelectItem = [this](ui::ListItem& item, bool selected) { ListView1SelectItem(item, selected); };
    CheckBox1.OnMouseUp = [this](ui::MouseButton, ui::ShiftState, int, int) { CheckBox1MouseUp(); };
    CheckBox2.OnMouseUp = [this](ui::MouseButton, ui::ShiftState, int, int) { CheckBox2MouseUp(); };
    CheckBox3.OnMouseUp = [this](ui::MouseButton, ui::ShiftState, int, int) { CheckBox3MouseUp(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    Button4.OnClick = [this] { Button4Click(); };
    Button5.OnClick = [this] { Button5Click(); };
    Button6.OnClick = [this] { Button6Click(); };
}

void Tdomain::LoadLocalUserList() {
    // A name listed at several levels appears once, placed by the lowest level that holds it.
    const std::vector<std::string> merged = userlist::Merged(
        AccessControl::GetWinAuthUsers(1), AccessControl::GetWinAuthUsers(2), AccessControl::GetWinAuthUsers(3));
    ListView1.Clear();
    for (const std::string& line : merged) {
        ui::ListItem& item = ListView1.Add();
        // The stored "*" entry is shown under its caption with the group image; FindUserPriv and
        // the add and delete helpers turn the caption back into "*" through EntryOf.
        const bool allUsers = line == userlist::AllUsers;
        item.SetImageIndex(allUsers ? 1 : 0);
        item.SetCaption(allUsers ? userlist::AllUsersCaption : line);
        item.SetStateIndex(-1);
    }
}

void Tdomain::FindUserPriv(const std::string& name) {
    const std::string entry = userlist::EntryOf(name);
    // Indexed by level minus one. Levels are tried upward, and each hit clears all three boxes
    // first, so the highest level wins: a name in lists 1 and 3 ends with only CheckBox1 checked.
    ui::CheckBox* boxOfLevel[] = {&CheckBox3, &CheckBox2, &CheckBox1};
    for (uint8_t level = 1; level <= 3; ++level) {
        // Holds is exact, so a name whose case differs from every stored entry matches no level
        // and leaves the boxes untouched.
        if (!userlist::Holds(AccessControl::GetWinAuthUsers(level), entry)) continue;
        for (ui::CheckBox* box : boxOfLevel) {
            box->SetEnabled(true);
            box->SetChecked(false);
        }
        boxOfLevel[level - 1]->SetChecked(true);
    }
}

bool Tdomain::TryListVUser(const std::string& name) {
    for (int i = 0; i < ListView1.Count(); ++i)
        if (userlist::SameNoCase(ListView1.Item(i).Caption(), name)) return true;
    return false;
}

void Tdomain::AddToUserPriv(const std::string& name, uint8_t level) {
    const std::string entry = userlist::EntryOf(name);
    const std::string list = AccessControl::GetWinAuthUsers(level);
    // The presence check is case-exact, so an entry that differs only in case does not stop the
    // append.
    if (!userlist::Holds(list, entry)) AccessControl::SetWinAuthUsers(level, userlist::Appended(list, entry));
}

void Tdomain::DelFromUserPriv(const std::string& name, uint8_t level) {
    const std::string entry = userlist::EntryOf(name);
    const std::string list = AccessControl::GetWinAuthUsers(level);
    // Removal runs only on an exact match, but it then drops every entry equal to the name without
    // regard to case.
    if (userlist::Holds(list, entry)) AccessControl::SetWinAuthUsers(level, userlist::WithoutNoCase(list, entry));
}

void Tdomain::FormShow() {
    Label1.SetCaption(AccessControl::GetWinAuthDomain());
    ComboBox1.Clear();
    ComboBox1.SetText(Label1.Caption());
    LoadLocalUserList();
    if (ListView1.Count() > 0) ListView1.SetItemIndex(0);
}

void Tdomain::ListView1SelectItem(ui::ListItem& Item, bool) {
    try {
        const std::string caption = Item.Caption();
        FindUserPriv(caption);
        Label5.SetCaption(caption);
        ListView1.SetHint(caption);
        if (caption == userlist::AllUsersCaption) Label5.SetCaption("всех пользователей");
    } catch (const std::exception&) {
        Label5.SetCaption("?");
    }
}

void Tdomain::SetLevel(ui::CheckBox& own, uint8_t L, ui::CheckBox& boxA, uint8_t A, ui::CheckBox& boxB,
                       uint8_t B) {
    // Without a selected item nothing is stored, and the boxes keep whatever state the click gave
    // them.
    const ui::ListItem* selected = ListView1.Selected();
    if (!selected) return;
    const std::string caption = selected->Caption();
    // The click has toggled the mark already: a name never loses its last level here.
    if (!own.Checked()) own.SetChecked(true);
    // Adding level L before removing A and B keeps the name in at least one list at every step.
    // For example, CheckBox2 gives L 2, A 3 and B 1.
    AddToUserPriv(caption, L);
    boxA.SetChecked(false);
    DelFromUserPriv(caption, A);
    boxB.SetChecked(false);
    DelFromUserPriv(caption, B);
}

void Tdomain::CheckBox1MouseUp() { SetLevel(CheckBox1, 3, CheckBox2, 2, CheckBox3, 1); }
void Tdomain::CheckBox2MouseUp() { SetLevel(CheckBox2, 2, CheckBox1, 3, CheckBox3, 1); }
void Tdomain::CheckBox3MouseUp() { SetLevel(CheckBox3, 1, CheckBox2, 2, CheckBox1, 3); }

void Tdomain::FallBackToNoAuthorization() {
    // Marking the settings dialog's box runs its handler as a click would; the stored access type
    // is then set to 1 directly as well.
    StartFormServices::MarkAccessType(1);
    AccessControl::SetAccessType(1);
}

void Tdomain::Button4Click() {
    // The name leaves all three lists before its row goes. An empty list triggers the fallback and
    // the warning, even when nothing was selected. Otherwise the same index is selected again, or
    // the last row: deleting index 2 of 3 selects index 1.
    const int index = ListView1.ItemIndex();
    if (index >= 0) {
        const std::string caption = ListView1.Item(index).Caption();
        for (uint8_t level = 1; level <= 3; ++level) DelFromUserPriv(caption, level);
        ListView1.Delete(index);
    }
    if (ListView1.Count() == 0) {
        FallBackToNoAuthorization();
        ui::MessageBox(this, kLastUserRemoved, "Внимание", ui::MB_ICONWARNING | ui::MB_OK);
        return;
    }
    if (index >= 0) ListView1.SetItemIndex(index < ListView1.Count() ? index : ListView1.Count() - 1);
}

void Tdomain::Button5Click() { dusers->ShowModal(); }

void Tdomain::Button3Click() { Close(); }

void Tdomain::FormCloseQuery(bool& CanClose) {
    // Collapses the domain editor and disables the boxes, so the next show starts from the first
    // state; closing is never refused.
    Button1.SetCaption("Изменить...");
    Bevel1.Hide();
    Label2.Hide();
    ComboBox1.Hide();
    Button2.Hide();
    Button6.Hide();
    CheckBox1.SetEnabled(false);
    CheckBox2.SetEnabled(false);
    CheckBox3.SetEnabled(false);
    if (ListView1.Count() == 0) FallBackToNoAuthorization();
    CanClose = true;
}

void Tdomain::Button1Click() {
    // The caption holds the state. The first click reveals the editor and relabels the button;
    // later clicks store the combo text as typed, ^ marker included, and show it in Label1.
    if (Button1.Caption() != "Применить") {
        Button1.SetCaption("Применить");
        Bevel1.Show();
        Label2.Show();
        ComboBox1.Show();
        Button2.Show();
        Button6.Show();
        Button2.SetFocus();
        return;
    }
    ComboBox1.SetEnabled(false);
    AccessControl::SetWinAuthDomain(ComboBox1.Text());
    Label1.SetCaption(ComboBox1.Text());
}

void Tdomain::Button2Click() {
    ComboBox1.SetEnabled(true);
    ComboBox1.Clear();
    try {
        // DomainsList puts this computer's name first, so index 0 selects it; any standard
        // exception leaves only localhost.
        ComboBox1.Items().SetText(DomainsList());
    } catch (const std::exception&) {
        ComboBox1.Items().SetText("localhost");
    }
    ComboBox1.SetItemIndex(0);
}

void Tdomain::Button6Click() {
    const std::string text = ComboBox1.Text();
    AuthCheck->Edit3.SetText(WithoutMarker(text));
    // Without a ^ marker, RadioButton1 is chosen instead.
    if (text.find('^') != std::string::npos) AuthCheck->RadioButton2.SetChecked(true);
    else AuthCheck->RadioButton1.SetChecked(true);
    AuthCheck->ShowModal();
}

std::string Tdomain::DomainsList() {
    std::string text;
    EnumNetDomains(nullptr, text);
    return GetLocalHostName() + "\r\n" + text;
}

std::string GetLocalHostName() {
    char name[255] = {};
    auth::gethostname(name, 255);
    return text::UpperCase(name);
}

void EnumNetDomains(const auth::NETRESOURCEA* resource, std::string& text) {
    auth::HANDLE_ENUM opened = nullptr;
    if (auth::WNetOpenEnumA(auth::RESOURCE_GLOBALNET, auth::RESOURCETYPE_ANY, 0, resource, &opened) !=
        auth::NO_ERROR)
        return;
    // WNetCloseEnum closes the enumeration handle on every return path.
    const std::unique_ptr<auth::NetEnum, uint32_t (*)(auth::HANDLE_ENUM)> handle(opened, auth::WNetCloseEnum);
    uint32_t bufferSize = 1600;
    std::vector<auth::NETRESOURCEA> buffer;
    for (;;) {
        // All ones asks for as many entries as the buffer holds, in the WNet convention.
        uint32_t count = 0xFFFFFFFF;
        const uint32_t result = auth::WNetEnumResourceA(handle.get(), count, buffer, bufferSize);
        if (result == auth::ERROR_MORE_DATA) continue;  // bufferSize now holds what the batch needs
        if (result != auth::NO_ERROR) return;
        for (const auth::NETRESOURCEA& record : buffer) {
            // The walk is depth-first and recurses before testing the record's own type, so a
            // container that is also a domain appends the domains beneath it ahead of its own
            // name.
            if (record.dwUsage & auth::RESOURCEUSAGE_CONTAINER) EnumNetDomains(&record, text);
            if (record.dwDisplayType == auth::RESOURCEDISPLAYTYPE_DOMAIN) text += record.lpRemoteName + "\r\n";
        }
    }
}
