/*
 * Drives the domain settings dialog, the user picker (dusers) and the authentication test window
 * (AuthCheck) through ProgramFixture's forms. It checks the three user lists, the rights boxes,
 * the access-type fallback and the message boxes these raise. DomainDialogs writes the template
 * settings, starts the program and routes each modal show: the domain form runs the test's script,
 * and any other form runs onNested. The subclasses add a passwd file for the picker, a fake
 * network tree for the domain editor, and a fake provider with a recording interactive logon for
 * the authentication test. Expectations after a ShowModal call see the effects of closing.
 */
#include "access/domsett.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSecur32.h"
#include "access/AC.h"
#include "access/AccessControl.h"
#include "access/domusers.h"
#include "platform/auth/HelperPool.h"
#include "platform/auth/Logon.h"
#include "platform/auth/NtlmProvider.h"
#include "platform/auth/Network.h"
#include "platform/auth/Users.h"
#include "platform/text/Codepage.h"
#include "platform/ui/TestHooks.h"
#include "shell/ProgramFixture.h"
#include "shell/conf.h"

namespace {

using testing::ElementsAre;

// The caption under which the "*" entry of a list is shown and picked.
const std::string kAllUsers = "Пользователи домена";

// A list row as seen on screen. Image 0 marks a named user, 1 the all-users entry, and 2 a
// hand-made picker entry.
struct Entry {
    std::string caption;
    int image;
    bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& e, std::ostream* os) { *os << e.caption << "/" << e.image; }

// The program's windows over a fresh settings file; the domain dialog is shown with a script that
// the test gives, and every nested modal window is handled by `onNested` before it is closed.
class DomainDialogs : public ProgramFixture {
protected:
    std::function<void(ui::Form&)> inDomain;
    std::function<void(ui::Form&)> onNested;

    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
        Start();
        // The form address, not its type, tells the domain dialog apart from nested windows.
        onModal = [this](ui::Form& form) {
            if (&form == domain) {
                if (inDomain) inDomain(form);
            } else if (onNested) {
                onNested(form);
            }
        };
    }

    // Takes lists in in-memory form, one CRLF-terminated name per line.
    static void Lists(const std::string& l1, const std::string& l2, const std::string& l3) {
        AccessControl::SetWinAuthUsers(1, l1);
        AccessControl::SetWinAuthUsers(2, l2);
        AccessControl::SetWinAuthUsers(3, l3);
    }
    static std::vector<std::string> StoredLists() {
        return {AccessControl::GetWinAuthUsers(1), AccessControl::GetWinAuthUsers(2), AccessControl::GetWinAuthUsers(3)};
    }
    static std::vector<Entry> Entries(ui::ListView& list) {
        std::vector<Entry> entries;
        for (int i = 0; i < list.Count(); ++i) entries.push_back({list.Item(i).Caption(), list.Item(i).ImageIndex()});
        return entries;
    }
    // The marks of "Полный доступ", "Чтение и запись", "Чтение".
    static std::vector<bool> Marks() {
        return {domain->CheckBox1.Checked(), domain->CheckBox2.Checked(), domain->CheckBox3.Checked()};
    }
    // Stores the script before showing, because onModal reads inDomain while the form is modal.
    void ShowDomain(std::function<void(ui::Form&)> script) {
        inDomain = std::move(script);
        domain->ShowModal();
    }
};

// The merged view keeps the first spelling met in order of level, so level 2's X is folded into
// level 1's x. Levels, however, match exact case, so x stays marked "Чтение" (level 1). The boxes
// map from level 3 down: clicking the all-users row (list 3) checks "Полный доступ". Label1 shows
// the stored domain only from the first show on.
TEST_F(DomainDialogs, ListMergesTheThreeListsAndShowsEachNamesLevel) {
    AccessControl::SetWinAuthDomain("CORP");
    Lists("x\r\n", "y\r\nX\r\n", "*\r\n");
    EXPECT_EQ(domain->Label1.Caption(), "localhost") << "until the first show";
    EXPECT_FALSE(domain->CheckBox1.Enabled());
    ShowDomain([&](ui::Form&) {
        EXPECT_EQ(domain->Label1.Caption(), "CORP");
        EXPECT_EQ(domain->ComboBox1.Text(), "CORP");
        EXPECT_EQ(domain->ComboBox1.Items().Count(), 0);
        EXPECT_THAT(Entries(domain->ListView1), ElementsAre(Entry{"x", 0}, Entry{"y", 0}, Entry{kAllUsers, 1}));
        EXPECT_EQ(domain->ListView1.ItemIndex(), 0);
        EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true})) << "X in level 2 differs in case";
        EXPECT_TRUE(domain->CheckBox1.Enabled() && domain->CheckBox2.Enabled() && domain->CheckBox3.Enabled());
        EXPECT_EQ(domain->Label5.Caption(), "x");

        ui::test::ClickItem(domain->ListView1, 1);
        EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));
        ui::test::ClickItem(domain->ListView1, 2);
        EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false}));
        EXPECT_EQ(domain->Label5.Caption(), "всех пользователей");
        EXPECT_EQ(domain->ListView1.Hint(), kAllUsers);
    });
    EXPECT_FALSE(domain->CheckBox1.Enabled()) << "the boxes are disabled at every close";
    EXPECT_TRUE(domain->CheckBox1.Checked()) << "their marks stay";
    EXPECT_EQ(AccessControl::GetAccessType(), 1) << "closing with entries leaves the access type";
}

// A name listed at levels 1 and 3 shows once and is marked with level 3. Selecting a row found in
// no list changes only Label5.
TEST_F(DomainDialogs, NameInTwoListsShowsOnceWithItsHighestLevelAndUnknownNamesLeaveTheBoxes) {
    Lists("a\r\n", "", "a\r\n");
    ShowDomain([&](ui::Form&) {
        EXPECT_THAT(Entries(domain->ListView1), ElementsAre(Entry{"a", 0}));
        EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false}));
        // An entry not (yet) in any list: the boxes keep their state, the label shows the name.
        domain->ListView1.Add().SetCaption("ghost");
        domain->ListView1.SetItemIndex(1);
        EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false}));
        EXPECT_TRUE(domain->CheckBox1.Enabled());
        EXPECT_EQ(domain->Label5.Caption(), "ghost");
    });
}

// Clicking a box removes the name from every other list and adds it to the box's level. With n in
// lists 1 and 3, clicking "Чтение и запись" leaves list 1 as "other" and list 3 empty. Re-clicking
// a checked box keeps it checked.
TEST_F(DomainDialogs, ARightsBoxMovesTheNameToItsLevelAndNeverLeavesItWithout) {
    Lists("n\r\nother\r\n", "", "n\r\n");
    ShowDomain([&](ui::Form&) {
        ASSERT_EQ(domain->Label5.Caption(), "n");
        ui::test::Click(domain->CheckBox2);
        EXPECT_EQ(StoredLists(), (std::vector<std::string>{"other\r\n", "n\r\n", ""}));
        EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));
        ui::test::Click(domain->CheckBox2);
        EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false})) << "a click on the checked box keeps it";
        EXPECT_EQ(StoredLists(), (std::vector<std::string>{"other\r\n", "n\r\n", ""}));
        ui::test::Click(domain->CheckBox1);
        EXPECT_EQ(StoredLists(), (std::vector<std::string>{"other\r\n", "", "n\r\n"}));
        ui::test::Click(domain->CheckBox3);
        EXPECT_EQ(StoredLists(), (std::vector<std::string>{"other\r\nn\r\n", "", ""}));
        EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true}));

        // With no entry selected a click changes no list.
        domain->ListView1.SetItemIndex(-1);
        ui::test::Click(domain->CheckBox1);
        EXPECT_EQ(StoredLists(), (std::vector<std::string>{"other\r\nn\r\n", "", ""}));
    });
}

// Adding appends only when no entry has the exact same spelling, so x joins X but X does not.
// Removing needs an exact match and then drops every entry equal ignoring case: removing x from X,
// x, y leaves only y, while from X, y it removes nothing. The all-users caption is stored as "*".
TEST_F(DomainDialogs, AddAndRemoveMatchWholeEntriesWithTheirCaseRules) {
    struct Case {
        const char* list;
        bool add;
        const char* name;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"xy\r\n", true, "x", "xy\r\nx\r\n"},   {"xy\r\nx\r\n", false, "x", "xy\r\n"},
        {"X\r\nx\r\ny\r\n", false, "x", "y\r\n"}, {"X\r\ny\r\n", false, "x", "X\r\ny\r\n"},
        {"X\r\n", true, "x", "X\r\nx\r\n"},     {"X\r\n", true, "X", "X\r\n"},
        {"", true, "Пользователи домена", "*\r\n"}, {"a\r\n*\r\n", false, "Пользователи домена", "a\r\n"},
    };
    for (const Case& c : cases) {
        AccessControl::SetWinAuthUsers(2, c.list);
        if (c.add) domain->AddToUserPriv(c.name, 2);
        else domain->DelFromUserPriv(c.name, 2);
        EXPECT_EQ(AccessControl::GetWinAuthUsers(2), c.after) << c.list << (c.add ? " + " : " - ") << c.name;
    }
}

// After a removal the row that followed is selected, or the new last row when the removed row was
// last. Only the removed row leaves the view, so level 2's B stays stored but unshown. Removing
// the final row switches the program to type 1, checks RadioButton1 on the config page and shows
// the warning box, again on every click on the empty list.
TEST_F(DomainDialogs, RemovingSelectsTheFollowingEntryAndTheLastRemovalFallsBackToNoAuthorization) {
    Lists("a\r\nb\r\n", "B\r\nc\r\n", "");
    config->RadioButton2.SetChecked(true);
    AccessControl::SetAccessType(3);
    ShowDomain([&](ui::Form&) {
        ui::test::ClickItem(domain->ListView1, 1);
        ui::test::Click(domain->Button4);
        // b goes from level 1; level 2 lacks the exact b, so its B stays (hidden behind the merge).
        EXPECT_EQ(StoredLists(), (std::vector<std::string>{"a\r\n", "B\r\nc\r\n", ""}));
        EXPECT_THAT(Entries(domain->ListView1), ElementsAre(Entry{"a", 0}, Entry{"c", 0}));
        EXPECT_EQ(domain->ListView1.ItemIndex(), 1);
        EXPECT_EQ(domain->Label5.Caption(), "c");
        ui::test::Click(domain->Button4);
        EXPECT_EQ(domain->ListView1.ItemIndex(), 0) << "the new last entry";
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(AccessControl::GetAccessType(), 3);

        ui::test::Click(domain->Button4);
        EXPECT_EQ(StoredLists(), (std::vector<std::string>{"", "B\r\n", ""}));
        EXPECT_EQ(domain->ListView1.Count(), 0);
        EXPECT_TRUE(config->RadioButton1.Checked());
        EXPECT_EQ(AccessControl::GetAccessType(), 1);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        const ui::test::Box& box = dialogs.boxes[0];
        EXPECT_EQ(box.owner, domain);
        EXPECT_EQ(box.caption, "Внимание");
        EXPECT_EQ(box.icon, ui::test::BoxIcon::Warning);
        EXPECT_EQ(box.buttons, ui::test::BoxButtons::Ok);
        EXPECT_EQ(box.text.size(), 308u);
        EXPECT_EQ(box.text,
                  "  Вы убрали последнего доменного пользователя из списка доступа. Использование авторизации в "
                  "домене Windows отключено (используется тип доступа \"полный доступ для всех, без ввода "
                  "пароля\"). Однако, если сейчас здесь будет добавлен хотя бы один пользователь, авторизация "
                  "в домене Windows заново будет включена.");
        ui::test::Click(domain->Button4);
        EXPECT_EQ(dialogs.boxes.size(), 2u) << "again on the empty list";
    });
}

// An empty list at close switches to type 1 with no box, unlike a removal made inside the dialog.
TEST_F(DomainDialogs, ClosingWithAnEmptyListFallsBackSilently) {
    config->RadioButton2.SetChecked(true);
    AccessControl::SetAccessType(3);
    ShowDomain([&](ui::Form&) { EXPECT_EQ(domain->ListView1.Count(), 0); });
    EXPECT_EQ(AccessControl::GetAccessType(), 1);
    EXPECT_TRUE(config->RadioButton1.Checked());
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The picker over a user database of the test's own.
class Picker : public DomainDialogs {
protected:
    // Of these four accounts the picker is expected to offer only alice and carol, after the
    // all-users entry.
    void SetUp() override {
        DomainDialogs::SetUp();
        ASSERT_TRUE(os::WriteFileAtomic(folder.file("passwd"),
                                        "root:x:0:0::/root:/bin/bash\n"
                                        "alice:x:1000:1000::/home/alice:/bin/bash\n"
                                        "svc:x:1001:1001::/srv:/usr/sbin/nologin\n"
                                        "carol:x:1002:1002::/home/carol:/bin/sh\n"));
        auth::SetUserDatabaseSeam(folder.file("passwd"));
    }
    void TearDown() override {
        auth::SetUserDatabaseSeam("");
        DomainDialogs::TearDown();
    }
    // Shows the domain dialog, presses "Добавить..." and runs the script in the picker.
    void InPicker(std::function<void()> script) {
        // Any nested form other than the picker fails the test before the script runs.
        onNested = [script](ui::Form& form) {
            ASSERT_EQ(&form, dusers);
            script();
        };
        // Button5 opens the picker from inside the domain dialog.
        ShowDomain([&](ui::Form&) { ui::test::Click(domain->Button5); });
    }
};

// The source box shows the domain setting uppercased after a double backslash. OK stays disabled
// until a row is selected. Picking closes the picker with mrOk, appends the name at level 1
// ("Чтение"), selects it, and switches the access type to 3 with RadioButton3 checked.
TEST_F(Picker, ListsTheServersNormalAccountsAndAddsThePickedNameWithReadAccess) {
    Lists("bob\r\n", "", "");
    AccessControl::SetAccessType(2);
    InPicker([&] {
        EXPECT_EQ(dusers->Edit1.Text(), " \\\\LOCALHOST*");
        EXPECT_THAT(Entries(dusers->ListView1), ElementsAre(Entry{kAllUsers, 1}, Entry{"alice", 0}, Entry{"carol", 0}));
        EXPECT_FALSE(dusers->Button1.Enabled());
        ui::test::ClickItem(dusers->ListView1, 2);
        EXPECT_TRUE(dusers->Button1.Enabled());
        ui::test::Click(dusers->Button1);
        EXPECT_EQ(dusers->ModalResult(), ui::mrOk) << "the picker closes";
        EXPECT_FALSE(dusers->Button1.Enabled());
        EXPECT_THAT(Entries(domain->ListView1), ElementsAre(Entry{"bob", 0}, Entry{"carol", 0}));
        EXPECT_EQ(domain->ListView1.ItemIndex(), 1);
        EXPECT_EQ(domain->Label5.Caption(), "carol");
        EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true}));
    });
    EXPECT_EQ(AccessControl::GetWinAuthUsers(1), "bob\r\ncarol\r\n");
    EXPECT_EQ(AccessControl::GetAccessType(), 3);
    EXPECT_TRUE(config->RadioButton3.Checked());
}

TEST_F(Picker, AllUsersEntryIsStoredAsAsterisk) {
    Lists("a\r\n", "", "");
    InPicker([&] {
        ui::test::ClickItem(dusers->ListView1, 0);
        ui::test::Click(dusers->Button1);
        EXPECT_THAT(Entries(domain->ListView1), ElementsAre(Entry{"a", 0}, Entry{kAllUsers, 1}));
    });
    EXPECT_EQ(AccessControl::GetWinAuthUsers(1), "a\r\n*\r\n");
}

// CAROL at level 2 blocks carol in any case: the picker stays open with mrNone, OK disables
// itself, no box is shown and nothing is stored.
TEST_F(Picker, ANameListedInAnyCaseIsNotAddedAndThePickerStaysOpen) {
    Lists("", "CAROL\r\n", "");
    AccessControl::SetAccessType(2);
    InPicker([&] {
        ui::test::ClickItem(dusers->ListView1, 2);
        ui::test::Click(dusers->Button1);
        EXPECT_EQ(dusers->ModalResult(), ui::mrNone);
        EXPECT_FALSE(dusers->Button1.Enabled());
        EXPECT_EQ(domain->ListView1.Count(), 1);

        // "ОК" with nothing selected only disables itself.
        dusers->ListView1.SetItemIndex(-1);
        dusers->Button1.SetEnabled(true);
        ui::test::Click(dusers->Button1);
        EXPECT_FALSE(dusers->Button1.Enabled());
        EXPECT_EQ(dusers->ModalResult(), ui::mrNone);
    });
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(StoredLists(), (std::vector<std::string>{"", "CAROL\r\n", ""}));
    EXPECT_EQ(AccessControl::GetAccessType(), 2);
}

// FormShow refills on each call. The source box shows the setting uppercased with its marker kept,
// and " \\*" for an empty one. Only plain localhost, in this case, yields accounts; the other
// settings list only the all-users row.
TEST_F(Picker, SourceBoxShowsTheDomainAndOnlyThisComputerAnswers) {
    struct Case {
        std::string domainSetting, source;
        int entries;
    };
    for (const Case& c : {Case{"", " \\\\*", 1}, Case{"^localhost", " \\\\^LOCALHOST*", 1}, Case{"corp", " \\\\CORP*", 1},
                          Case{"localhost", " \\\\LOCALHOST*", 3}}) {
        AccessControl::SetWinAuthDomain(c.domainSetting);
        dusers->FormShow();
        EXPECT_EQ(dusers->Edit1.Text(), c.source);
        EXPECT_EQ(dusers->ListView1.Count(), c.entries) << c.domainSetting;
        EXPECT_EQ(dusers->ListView1.Item(0).Caption(), kAllUsers);
    }
}

// RadioButton1 turns on edit mode, where the N1 menu item appends a row "User" with image 2.
// Picking it stores its caption at level 1 like any account.
TEST_F(Picker, EditModeAddsAHandMadeEntryWhoseCaptionIsAdded) {
    Lists("a\r\n", "", "");
    InPicker([&] {
        ui::test::Click(dusers->RadioButton1);
        EXPECT_TRUE(dusers->RadioButton1.Checked());
        ui::test::ClickMenu(dusers->N1);
        ASSERT_EQ(dusers->ListView1.Count(), 4);
        EXPECT_EQ(Entries(dusers->ListView1).back(), (Entry{"User", 2}));
        dusers->ListView1.SetItemIndex(3);
        ui::test::Click(dusers->Button1);
        EXPECT_EQ(Entries(domain->ListView1).back(), (Entry{"User", 2}));
    });
    EXPECT_EQ(AccessControl::GetWinAuthUsers(1), "a\r\nUser\r\n");
}

// The domain editor on the page "Общие".
class DomainChoice : public DomainDialogs {
protected:
    // Clears the network tree so later tests see no network.
    void TearDown() override {
        auth::SetNetworkSeam(std::nullopt);
        DomainDialogs::TearDown();
    }
};

// The first Button1 click opens the editor and renames the button "Применить". The combo box stays
// disabled until Button2 fills it, and with no network seam it holds only the host name. Later
// clicks apply the typed text as is, marker included. The editor is hidden again at the next show,
// and applying an empty text stores an empty domain.
TEST_F(DomainChoice, EditorOffersThisComputerFirstAndAppliesTheTextAsItIs) {
    Lists("a\r\n", "", "");
    const std::string host = GetLocalHostName();
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host, text::UpperCase(host));
    ShowDomain([&](ui::Form&) {
        EXPECT_FALSE(domain->ComboBox1.Visible());
        ui::test::Click(domain->Button1);
        EXPECT_EQ(domain->Button1.Caption(), "Применить");
        EXPECT_TRUE(domain->ComboBox1.Visible() && domain->Button2.Visible() && domain->Button6.Visible() &&
                    domain->Label2.Visible() && domain->Bevel1.Visible());
        EXPECT_FALSE(domain->ComboBox1.Enabled()) << "until \"Обновить\"";
        EXPECT_TRUE(domain->Button2.Focused());

        ui::test::Click(domain->Button2);
        EXPECT_TRUE(domain->ComboBox1.Enabled());
        ASSERT_EQ(domain->ComboBox1.Items().Count(), 1) << "no network";
        EXPECT_EQ(domain->ComboBox1.Items().Get(0), host);
        EXPECT_EQ(domain->ComboBox1.Text(), host);

        domain->ComboBox1.SetText("");
        ui::test::TypeText(domain->ComboBox1, "^corp");
        ui::test::Click(domain->Button1);
        EXPECT_EQ(AccessControl::GetWinAuthDomain(), "^corp");
        EXPECT_EQ(domain->Label1.Caption(), "^corp");
        EXPECT_FALSE(domain->ComboBox1.Enabled());
        EXPECT_TRUE(domain->ComboBox1.Visible());
        EXPECT_EQ(domain->Button1.Caption(), "Применить");
    });
    ShowDomain([&](ui::Form&) {
        EXPECT_FALSE(domain->ComboBox1.Visible());
        EXPECT_EQ(domain->Button1.Caption(), "Изменить...");
        EXPECT_EQ(domain->Label1.Caption(), "^corp");
        EXPECT_FALSE(domain->ComboBox1.Enabled()) << "the enabled state survives the close";
        ui::test::Click(domain->Button1);
        domain->ComboBox1.SetText("");
        ui::test::Click(domain->Button1);
    });
    EXPECT_EQ(AccessControl::GetWinAuthDomain(), "");
    EXPECT_EQ(domain->Label1.Caption(), "");
}

// Contents of a domain container are listed before the domain itself (INNER before LABS). Servers
// and shares are skipped, and CLOSED, whose third member is false, is still listed. DomainsList
// puts the host name first, giving six combo items. When the first child raises, the combo falls
// back to "localhost" alone with no box, and every enumeration is still closed.
TEST_F(DomainChoice, NetworkWalkListsDomainsInTheOrderFoundDescendingFirst) {
    using auth::NetworkNode;
    auto rec = [](const std::string& name, uint32_t display, uint32_t usage) {
        auth::NETRESOURCEA r;
        r.lpRemoteName = name;
        r.dwDisplayType = display;
        r.dwUsage = usage;
        return r;
    };
    const uint32_t container = auth::RESOURCEUSAGE_CONTAINER;
    const std::string longDomain(1700, 'D');  // needs a bigger buffer than the first one
    NetworkNode provider{rec("Microsoft Windows Network", auth::RESOURCEDISPLAYTYPE_GENERIC, container), {}};
    NetworkNode labs{rec("LABS", auth::RESOURCEDISPLAYTYPE_DOMAIN, container), {}};
    labs.children.push_back({rec("INNER", auth::RESOURCEDISPLAYTYPE_DOMAIN, 0), {}});
    labs.children.push_back({rec("\\\\SERVER1", auth::RESOURCEDISPLAYTYPE_SERVER, container),
                             {{rec("\\\\SERVER1\\share", 3, 1), {}}}});
    provider.children.push_back(labs);
    provider.children.push_back({rec("CLOSED", auth::RESOURCEDISPLAYTYPE_DOMAIN, container), {}, false});
    provider.children.push_back({rec(longDomain, auth::RESOURCEDISPLAYTYPE_DOMAIN, 0), {}});
    provider.children.push_back({rec("LAST", auth::RESOURCEDISPLAYTYPE_DOMAIN, 0), {}});
    auth::SetNetworkSeam(std::vector<NetworkNode>{provider});

    std::string found;
    EnumNetDomains(nullptr, found);
    EXPECT_EQ(found, "INNER\r\nLABS\r\nCLOSED\r\n" + longDomain + "\r\nLAST\r\n");
    EXPECT_EQ(auth::OpenNetEnums(), 0) << "every enumeration closed";
    EXPECT_EQ(domain->DomainsList(), GetLocalHostName() + "\r\n" + found);

    domain->Button2Click();
    EXPECT_EQ(domain->ComboBox1.Items().Count(), 6);
    EXPECT_EQ(domain->ComboBox1.Items().Get(1), "INNER");

    // A failure while the candidates are gathered leaves "localhost" alone, silently.
    provider.children[0].raises = true;
    auth::SetNetworkSeam(std::vector<NetworkNode>{provider});
    domain->Button2Click();
    EXPECT_EQ(domain->ComboBox1.Items().Text(), "localhost\r\n");
    EXPECT_EQ(domain->ComboBox1.Text(), "localhost");
    EXPECT_EQ(auth::OpenNetEnums(), 0) << "closed on the way out";
    EXPECT_TRUE(dialogs.boxes.empty());
}

// Button6 opens the test window with the combo text even when it has not been applied. Every '^'
// is removed from Edit3, and a marker selects RadioButton2 and shows "^" in Panel9. The stored
// domain stays localhost.
TEST_F(DomainChoice, CheckOpensTheTestWithTheDomainAndTheMatchingMethod) {
    struct Case {
        std::string text, edit3;
        bool logonUser;
    };
    Lists("a\r\n", "", "");
    for (const Case& c : {Case{"^LAB", "LAB", true}, Case{"LAB", "LAB", false}, Case{"x^y^", "xy", true}}) {
        onNested = [&](ui::Form& form) {
            ASSERT_EQ(&form, AuthCheck);
            EXPECT_EQ(AuthCheck->Edit3.Text(), c.edit3);
            EXPECT_EQ(AuthCheck->RadioButton2.Checked(), c.logonUser);
            EXPECT_EQ(AuthCheck->RadioButton1.Checked(), !c.logonUser);
            EXPECT_EQ(AuthCheck->Panel9.Caption(), c.logonUser ? "^" : "");
        };
        ShowDomain([&](ui::Form&) {
            ui::test::Click(domain->Button1);
            domain->ComboBox1.SetText(c.text);  // not applied
            ui::test::Click(domain->Button6);
        });
        ASSERT_GE(modals.size(), 2u);
        EXPECT_EQ(modals[modals.size() - 2], domain);
        EXPECT_EQ(modals.back(), AuthCheck);
    }
    EXPECT_EQ(AccessControl::GetWinAuthDomain(), "localhost");
}

// The authentication test with a fake domain provider and a recording interactive logon.
class AuthTest : public DomainDialogs {
protected:
    // The domain passed to each interactive logon, in call order.
    std::vector<std::string> logonDomains;
    void SetUp() override {
        DomainDialogs::SetUp();
        fake::Secur32::Install();
        fake::Secur32::Accept("CORP", "bob", "secret");
        // The interactive logon accepts only ivanov with 12345678, while the provider accepts only
        // bob with secret in CORP.
        auth::SetLogonCheckSeam([this](const std::string& user, const std::string& domainName, const std::string& password) {
            logonDomains.push_back(domainName);
            return user == "ivanov" && password == "12345678";
        });
    }
    void TearDown() override {
        auth::SetLogonCheckSeam({});
        fake::Secur32::Remove();
        DomainDialogs::TearDown();
    }
    // Types rather than sets the text, so the form reacts to a typed '^' as a user's typing would.
    void Fill(const std::string& user, const std::string& password, const std::string& domainText) {
        for (ui::Edit* edit : {&AuthCheck->Edit1, &AuthCheck->Edit2, &AuthCheck->Edit3}) edit->Clear();
        ui::test::TypeText(AuthCheck->Edit1, user);
        ui::test::TypeText(AuthCheck->Edit2, password);
        ui::test::TypeText(AuthCheck->Edit3, domainText);
    }
    const ui::test::Box& Test() {
        ui::test::Click(AuthCheck->Button1);
        return dialogs.boxes.back();
    }
};

// The box shows one star per password character (6 for secret, 5 for wrong) and shows the domain
// with its '^' when LogonUser is selected. With an empty domain, RadioButton1 asks the provider,
// which refuses. Six tests run, yet the settings file and AuthECode are left exactly as they were.
TEST_F(AuthTest, RightAndWrongCredentialsByEitherMethod) {
    std::string settingsBefore, settingsAfter;
    ASSERT_TRUE(os::ReadFile(SettingsStore::IniPath(), settingsBefore));
    onNested = [&](ui::Form&) {
        Fill("bob", "secret", "CORP");
        const ui::test::Box& yes = Test();
        EXPECT_EQ(yes.owner, AuthCheck);
        EXPECT_EQ(yes.caption, "Тест авторизации - успех");
        EXPECT_EQ(yes.icon, ui::test::BoxIcon::Information);
        EXPECT_EQ(yes.text, "Авторизация прошла успешно.\r\n\r\nLogin: bob\r\nPassword: ******\r\nDomain: CORP");

        Fill("bob", "wrong", "CORP");
        const ui::test::Box& no = Test();
        EXPECT_EQ(no.caption, "Тест авторизации - отказ");
        EXPECT_EQ(no.icon, ui::test::BoxIcon::Warning);
        EXPECT_EQ(no.text, "Авторизация была неудачна.\r\n\r\nLogin: bob\r\nPassword: *****\r\nDomain: CORP");

        // Typing "^" switches to LogonUser and leaves the marker out of the box.
        Fill("ivanov", "12345678", "L^AB");
        EXPECT_EQ(AuthCheck->Edit3.Text(), "LAB");
        EXPECT_TRUE(AuthCheck->RadioButton2.Checked());
        EXPECT_EQ(AuthCheck->Panel9.Caption(), "^");
        EXPECT_EQ(Test().text, "Авторизация прошла успешно.\r\n\r\nLogin: ivanov\r\nPassword: ********\r\nDomain: ^LAB");
        EXPECT_THAT(logonDomains, ElementsAre("LAB"));

        // LogonUser with an empty domain still asks the interactive logon, with an empty domain.
        Fill("ivanov", "12345678", "");
        EXPECT_EQ(Test().caption, "Тест авторизации - успех");
        EXPECT_THAT(logonDomains, ElementsAre("LAB", ""));

        ui::test::Click(AuthCheck->RadioButton1);
        EXPECT_EQ(AuthCheck->Panel9.Caption(), "");
        EXPECT_EQ(Test().caption, "Тест авторизации - отказ") << "SSPI with an empty domain";
        Fill("", "", "CORP");
        EXPECT_EQ(Test().text, "Авторизация была неудачна.\r\n\r\nLogin: \r\nPassword: *\r\nDomain: CORP");
        ui::test::Click(AuthCheck->Button2);
    };
    AuthECode = 0;
    AuthCheck->ShowModal();
    EXPECT_EQ(dialogs.boxes.size(), 6u);
    EXPECT_EQ(AuthECode, 0);
    ASSERT_TRUE(os::ReadFile(SettingsStore::IniPath(), settingsAfter));
    EXPECT_EQ(settingsAfter, settingsBefore);
}

// A check that could not run (the NTLM helper is missing) is a refusal like any other here.
TEST_F(AuthTest, HelperThatCannotRunGivesTheFailureBox) {
    // The registered provider's helper path points at a file that does not exist. Its stderr
    // output is captured so the run stays quiet, and the path is reset at the end.
    auth::RegisterSecur32();
    auth::HelperPool::Instance().SetPath(folder.file("missing-helper"));
    onNested = [&](ui::Form&) {
        Fill("bob", "secret", "CORP");
        testing::internal::CaptureStderr();
        const ui::test::Box& no = Test();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(no.caption, "Тест авторизации - отказ");
        EXPECT_EQ(no.icon, ui::test::BoxIcon::Warning);
        EXPECT_EQ(no.text, "Авторизация была неудачна.\r\n\r\nLogin: bob\r\nPassword: ******\r\nDomain: CORP");
        ui::test::Click(AuthCheck->Button2);
    };
    AuthCheck->ShowModal();
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    auth::HelperPool::Instance().SetPath("");
}

// Zero characters still give one star, so an empty password never shows a blank line.
TEST(AuthCheckStars, AtLeastOne) {
    EXPECT_EQ(TAuthCheck::StarGen(0), "*");
    EXPECT_EQ(TAuthCheck::StarGen(1), "*");
    EXPECT_EQ(TAuthCheck::StarGen(3), "***");
}

}  // namespace
