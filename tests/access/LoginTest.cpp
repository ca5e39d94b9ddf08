/*
 * Tests the login dialog as the main window shows it: the prompt layouts, the result codes left in
 * AuthECode, the result boxes, and the enabling of the main window's groups. The fixture hooks the
 * dialog's modal wait and runs one queued round per wait, and after each round it closes the
 * dialog the way the close box does. Each test sets the access type or settings entries, queues
 * rounds that type, press keys, click or advance the clock, and then opens the dialog through
 * StartUp, BitBtn8 or ShowModal. Afterwards it checks the code, the recorded boxes and what is
 * visible.
 */
#include "access/login.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QTest>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/AccessControl.h"
#include "platform/auth/Logon.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"
#include "shell/Launcher.h"
#include "shell/ProgramFixture.h"
#include "settings/SettingsStore.h"

namespace {

using ui::test::BoxIcon;
using testing::ElementsAre;

// The program's windows over a settings file made from the template; the login dialog is shown by
// the main window as in the program. Each time the dialog's modal loop waits, the next round runs;
// after it the fixture closes the dialog as the close box does, so every round ends with exactly one
// attempt to close (the round's own confirmation, or that close).
class LoginDialog : public ProgramFixture {
protected:
    // Rounds run front first, one per modal wait. A round still queued after the show means the
    // dialog waited fewer times than expected, which is why the tests check rounds.empty().
    std::deque<std::function<void()>> rounds;

    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
        // Modal waits of any other form pass through untouched.
        onModal = [this](ui::Form& form) {
            if (&form != formlogin) return;
            // An extra wait records a failure and returns, so the fixture's close still ends that
            // wait.
            if (rounds.empty()) {
                ADD_FAILURE() << "the login dialog waits once more than expected";
                return;
            }
            // The round is taken off the queue before it runs, so rounds it queues go behind those
            // already waiting.
            std::function<void()> round = std::move(rounds.front());
            rounds.pop_front();
            round();
        };
    }

    void TearDown() override {
        // Clears the recording logon so it cannot carry over into the next test.
        auth::SetLogonCheckSeam({});
        ProgramFixture::TearDown();
    }

    // Access type 3 over a recording logon: "pw" is every account's password, "boom" breaks the check.
    void DomainLogins() {
        // The user name plays no part here: only the domain and the password decide. "boom"
        // throws, which the results test expects to give code 5.
        auth::SetLogonCheckSeam([](const std::string&, const std::string& domain, const std::string& password) {
            if (password == "boom") throw std::runtime_error("domain unreachable");
            return domain == "CORP" && password == "pw";
        });
        // "reader" is listed under level 1 and "admin" under level 3. The results test expects
        // codes 1 and 3 for them, and 4 for an unlisted name that logs in.
        AccessControl::SetWinAuthDomain("^CORP");
        AccessControl::SetWinAuthUsers(1, "reader\r\n");
        AccessControl::SetWinAuthUsers(3, "admin\r\n");
        AccessControl::SetAccessType(3);
    }

    // Clears the box first so the text replaces whatever an earlier round or layout left in it.
    static void Retype(ui::Edit& edit, const std::string& text) {
        edit.Clear();
        ui::test::TypeText(edit, text);
    }

    static bool GroupsEnabled() {
        return StartForm->GroupBox1.Enabled() && StartForm->GroupBox2.Enabled() && StartForm->GroupBox3.Enabled();
    }

    static void DisableGroups() {
        for (ui::GroupBox* group : {&StartForm->GroupBox1, &StartForm->GroupBox2, &StartForm->GroupBox3})
            group->SetEnabled(false);
    }

    // The dialog's close request is pending, its close query not yet asked.
    static bool CloseRequested() { return formlogin->ModalResult() != ui::mrNone; }

    // Result boxes have a fixed caption, an OK button only, are topmost and are owned by the
    // dialog. The ASSERT inside this helper ends only the helper, not the test.
    void ExpectResultBox(size_t index, const std::string& text, BoxIcon icon) {
        ASSERT_LT(index, dialogs.boxes.size());
        const ui::test::Box& box = dialogs.boxes[index];
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, "Результат авторизации");
        EXPECT_EQ(box.icon, icon) << text;
        EXPECT_EQ(box.owner, formlogin);
        EXPECT_EQ(box.buttons, ui::test::BoxButtons::Ok);
        EXPECT_TRUE(box.topmost);
    }
};

// Of 300 typed characters the name box keeps 255.
TEST_F(LoginDialog, ControlsAndTabOrder) {
    Start();
    Tformlogin& f = *formlogin;
    EXPECT_EQ(f.Label1.Caption(), "Пользователь:");
    EXPECT_EQ(f.Label2.Caption(), "Пароль:");
    EXPECT_EQ(f.Button1.Caption(), "ОК");
    EXPECT_EQ(f.Button2.Caption(), "Отмена");
    EXPECT_NE(f.Edit2.PasswordChar(), 0) << "the password is masked";
    EXPECT_EQ(f.Edit2.FontHeight(), 24);
    EXPECT_TRUE(f.Image1.HasPicture());
    EXPECT_TRUE(f.Image2.HasPicture());
    EXPECT_EQ(f.Timer1.Interval(), 300u);
    EXPECT_FALSE(f.Timer1.Enabled());
    ui::test::TypeText(f.Edit1, std::string(300, 'a'));
    EXPECT_EQ(f.Edit1.Text().size(), 255u);

    DomainLogins();
    // Tab moves from Button2 to Edit1, then to Edit2, then to Button1.
    rounds.push_back([&] {
        ui::test::PressKey(f.Button2, ui::VK_TAB);
        EXPECT_TRUE(f.Edit1.Focused());
        ui::test::PressKey(f.Edit1, ui::VK_TAB);
        EXPECT_TRUE(f.Edit2.Focused());
        ui::test::PressKey(f.Edit2, ui::VK_TAB);
        EXPECT_TRUE(f.Button1.Focused());
    });
    // Shown directly, without the main window's StartUp, so exactly one round runs.
    f.ShowModal();
    EXPECT_TRUE(rounds.empty());
}

// AuthECode is set to 7 beforehand only to show that the main window zeroes it before the show.
TEST_F(LoginDialog, WithoutAuthorizationTheTickConfirmsAfter300msWithoutABox) {
    AuthECode = 7;
    rounds.push_back([] {
        Tformlogin& f = *formlogin;
        EXPECT_EQ(f.Label3.Caption(), "  Авторизация отключена.");
        EXPECT_EQ(f.Edit1.Text(), "root");
        EXPECT_TRUE(f.Edit1.ReadOnly());
        EXPECT_EQ(f.Edit2.Text().size(), 8u);
        EXPECT_FALSE(f.Edit2.Enabled());
        EXPECT_FALSE(f.Button1.Enabled());
        EXPECT_FALSE(f.Button2.Enabled());
        EXPECT_FALSE(StartForm->BitBtn8.Enabled());
        EXPECT_FALSE(GroupsEnabled()) << "until the dialog first closes";
        EXPECT_EQ(AuthECode, 0) << "set by the main window before the show";
        // After 299 ms nothing has happened. The 300th ms fires the timer's tick, which requests
        // the close and stops the timer.
        ui::test::Advance(299);
        EXPECT_FALSE(CloseRequested());
        ui::test::Advance(1);
        EXPECT_TRUE(CloseRequested());
        EXPECT_FALSE(f.Timer1.Enabled());
    });
    StartUp();
    EXPECT_TRUE(rounds.empty());
    EXPECT_EQ(AuthECode, 3);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(GroupsEnabled());
    EXPECT_FALSE(formlogin->Visible());
}

// The empty round lets the fixture close the dialog before the tick, which gives 0. The timer
// keeps running, and its tick still sets 3 later, with the dialog already hidden and no box shown.
TEST_F(LoginDialog, WithoutAuthorizationAnEarlyCloseGivesZeroAndThePendingTickStillEndsAtThree) {
    rounds.push_back([] {});  // closed by the close box before the tick
    StartUp();
    EXPECT_EQ(AuthECode, 0);
    EXPECT_TRUE(GroupsEnabled());
    EXPECT_FALSE(formlogin->Visible());
    EXPECT_TRUE(formlogin->Timer1.Enabled()) << "only its own tick stops it";
    ui::test::Advance(300);
    EXPECT_EQ(AuthECode, 3);
    EXPECT_FALSE(formlogin->Timer1.Enabled());
    EXPECT_FALSE(formlogin->Visible());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(LoginDialog, SystemPasswordWrongThenRight) {
    // In password-only mode the name is fixed to "root" and read-only. The wrong password gives 8,
    // and the right one, confirmed with Enter, gives 3.
    AccessControl::SetAccessType(2);
    bool dialogShownUnderTheBox = false;
    bool groupsEnabledUnderTheBox = false;
    // Records the state at the moment a box appears, so the test can check that the dialog and the
    // enabled groups come before it.
    dialogs.onBox = [&](const ui::test::Box&) {
        dialogShownUnderTheBox = formlogin->Visible();
        groupsEnabledUnderTheBox = GroupsEnabled();
    };
    rounds.push_back([] {
        Tformlogin& f = *formlogin;
        EXPECT_EQ(f.Label3.Caption(), "  Введите пароль для доступа:");
        EXPECT_EQ(f.Edit1.Text(), "root");
        EXPECT_TRUE(f.Edit1.ReadOnly());
        EXPECT_EQ(f.Edit2.Text(), "");
        EXPECT_TRUE(f.Edit2.Enabled());
        EXPECT_TRUE(f.Edit2.Focused());
        EXPECT_TRUE(f.Button1.Enabled());
        EXPECT_TRUE(f.Button2.Enabled());
        EXPECT_TRUE(StartForm->BitBtn8.Enabled());
        EXPECT_FALSE(f.Timer1.Enabled());
        ui::test::TypeText(f.Edit2, "wrong");
        ui::test::Click(f.Button1);
    });
    rounds.push_back([this] {
        Tformlogin& f = *formlogin;
        EXPECT_EQ(AuthECode, 8);
        EXPECT_FALSE(f.LoginConfirmed);
        EXPECT_EQ(f.Edit2.Text(), "wrong") << "kept for correcting";
        EXPECT_TRUE(f.Edit2.Focused());
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        // Every attempt enables the groups, not only the first.
        DisableGroups();
        Retype(f.Edit2, "velmor");
        ui::test::PressKey(f.Edit2, ui::VK_RETURN);
    });
    StartUp();
    EXPECT_TRUE(rounds.empty());
    EXPECT_TRUE(dialogShownUnderTheBox);
    EXPECT_TRUE(groupsEnabledUnderTheBox) << "enabled before the box";
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    ExpectResultBox(0, "Нет доступа: Неверный пароль.", BoxIcon::Error);
    ExpectResultBox(1, "Успешный вход: Полный доступ.", BoxIcon::Information);
    EXPECT_EQ(AuthECode, 3);
    EXPECT_TRUE(GroupsEnabled());
    EXPECT_FALSE(formlogin->Visible());
}

// The refusal box is answered with Enter: its press closes the box, its release then reaches the
// password box, which did not get the press and so does not confirm again.
TEST_F(LoginDialog, EnterReleasedAfterItClosedTheRefusalBoxDoesNotConfirmAgain) {
    AccessControl::SetAccessType(2);
    const auto focused = [] { return ui::test::WidgetOf(*formlogin)->focusWidget(); };
    // The press confirms "wrong" and brings up the refusal box. The release is sent in the same
    // round.
    rounds.push_back([&] {
        ui::test::TypeText(formlogin->Edit2, "wrong");
        QTest::keyPress(focused(), Qt::Key_Return);
        QTest::keyRelease(focused(), Qt::Key_Return);
        EXPECT_TRUE(CloseRequested());
    });
    // A lone release reaching the password box does not confirm, so the fixture's close then adds
    // the warning box.
    rounds.push_back([&] {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        ASSERT_EQ(focused(), ui::test::WidgetOf(formlogin->Edit2));
        QTest::keyRelease(focused(), Qt::Key_Return);
        EXPECT_FALSE(CloseRequested()) << "the dialog waits";
        EXPECT_TRUE(formlogin->Edit2.Focused());
    });
    StartUp();
    EXPECT_TRUE(rounds.empty());
    ASSERT_EQ(dialogs.boxes.size(), 2u) << "the refusal, then the close box's warning";
    ExpectResultBox(0, "Нет доступа: Неверный пароль.", BoxIcon::Error);
    EXPECT_EQ(dialogs.boxes[1].icon, BoxIcon::Warning);
}

// Esc neither closes nor confirms. Cancel gives 0 and a warning even though the password typed was
// right.
TEST_F(LoginDialog, CancelAndTheCloseBoxGiveZeroWithAWarningAndEnableTheGroups) {
    AccessControl::SetAccessType(2);
    rounds.push_back([] {
        Tformlogin& f = *formlogin;
        ui::test::TypeText(f.Edit2, "velmor");
        ui::test::PressKey(f.Edit2, ui::VK_ESCAPE);
        EXPECT_FALSE(CloseRequested()) << "Esc does nothing";
        ui::test::Click(f.Button2);
    });
    StartUp();
    EXPECT_EQ(AuthECode, 0) << "the right password, but cancelled";
    EXPECT_TRUE(GroupsEnabled());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    ExpectResultBox(0, "Нет доступа: Вход не выполнен.", BoxIcon::Warning);

    // BitBtn8 shows the dialog again. The close box resets the preset 3 to 0 with the same
    // warning.
    AuthECode = 3;
    rounds.push_back([] { ui::test::CloseByUser(*formlogin); });
    ui::test::Click(StartForm->BitBtn8);
    EXPECT_TRUE(rounds.empty()) << "re-login shows the dialog again";
    EXPECT_EQ(AuthECode, 0);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    ExpectResultBox(1, "Нет доступа: Вход не выполнен.", BoxIcon::Warning);
    EXPECT_FALSE(formlogin->Visible());
}

// How the user confirms.
enum class Confirm { Button, EnterInName, ShiftEnterInPassword };

// staysOpen marks refusals that keep the dialog waiting. A second round then checks the code and
// the kept password, and the fixture's close adds the warning box and leaves 0.
struct DomainCase {
    std::string user, password;
    Confirm confirm;
    uint8_t code;
    const char* text;
    BoxIcon icon;
    bool staysOpen;
};

TEST_F(LoginDialog, DomainLoginResults) {
    DomainLogins();
    // The first show is closed at once; each case then reopens the dialog with BitBtn8.
    rounds.push_back([] {});
    StartUp();
    const std::vector<DomainCase> cases = {
        {"admin", "pw", Confirm::Button, 3, "Успешный вход: Полный доступ.", BoxIcon::Information, false},
        {"reader", "pw", Confirm::EnterInName, 1, "Успешный вход: Чтение данных разрешено.", BoxIcon::Information, false},
        {"stranger", "pw", Confirm::ShiftEnterInPassword, 4, "Нет доступа: Вход выполнен, но у пользователя нет прав.",
         BoxIcon::Warning, false},
        {"admin", "boom", Confirm::Button, 5, "Нет доступа: Ошибки в ходе попытки авторизации в домене.", BoxIcon::Error,
         true},
        {"", "pw", Confirm::Button, 6, "Нет доступа: Имя пользователя не указано.", BoxIcon::Error, true},
        {"admin", "wrong", Confirm::EnterInName, 7, "Нет доступа: Имя пользователя или пароль неверны.", BoxIcon::Error,
         true},
    };
    for (const DomainCase& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs.boxes.clear();
        // Capturing `c` by reference holds because the rounds run inside the Click below, while
        // `c` is still alive.
        rounds.push_back([&c] {
            Tformlogin& f = *formlogin;
            Retype(f.Edit1, c.user);
            ui::test::TypeText(f.Edit2, c.password);
            switch (c.confirm) {
            case Confirm::Button: ui::test::Click(f.Button1); break;
            case Confirm::EnterInName: ui::test::PressKey(f.Edit1, ui::VK_RETURN); break;
            case Confirm::ShiftEnterInPassword: ui::test::PressKey(f.Edit2, ui::VK_RETURN, ui::ssShift); break;
            }
        });
        if (c.staysOpen) {
            rounds.push_back([&c] {
                EXPECT_EQ(AuthECode, c.code);
                EXPECT_TRUE(formlogin->Edit2.Focused());
                EXPECT_EQ(formlogin->Edit2.Text(), c.password);
            });
        }
        ui::test::Click(StartForm->BitBtn8);
        EXPECT_TRUE(rounds.empty());
        ASSERT_EQ(dialogs.boxes.size(), c.staysOpen ? 2u : 1u);
        ExpectResultBox(0, c.text, c.icon);
        if (c.staysOpen) {
            ExpectResultBox(1, "Нет доступа: Вход не выполнен.", BoxIcon::Warning);
            EXPECT_EQ(AuthECode, 0);
        } else {
            EXPECT_EQ(AuthECode, c.code);
        }
    }
}

// The first show uses the password layout and leaves "root" in the name box. After switching to
// domain logins, the prompt names the domain on a second line, the password is emptied and focus
// goes to the password box. Once the name is cleared, the next show focuses the name box.
TEST_F(LoginDialog, DomainLayoutShowsTheDomainOnItsOwnLineAndFocusesTheBoxToFill) {
    AccessControl::SetAccessType(2);
    rounds.push_back([] { ui::test::TypeText(formlogin->Edit2, "typed"); });
    StartUp();
    DomainLogins();
    rounds.push_back([] {
        Tformlogin& f = *formlogin;
        EXPECT_EQ(f.Label3.Caption(), "  Введите имя пользователя и пароль для домена \r\n^CORP:");
        EXPECT_LT(f.Label3.Top() + f.Label3.Height(), f.Panel2.Top()) << "the second line clears the box's frame";
        EXPECT_GE(f.Label3.Top(), f.Image1.Top() + f.Image1.Height());
        EXPECT_EQ(f.Edit1.Text(), "root") << "left by the password layout";
        EXPECT_FALSE(f.Edit1.ReadOnly());
        EXPECT_EQ(f.Edit2.Text(), "");
        EXPECT_TRUE(f.Edit2.Focused());
        EXPECT_TRUE(StartForm->BitBtn8.Enabled());
        f.Edit1.Clear();
    });
    rounds.push_back([] {
        EXPECT_EQ(formlogin->Edit1.Text(), "");
        EXPECT_TRUE(formlogin->Edit1.Focused()) << "no name yet";
    });
    ui::test::Click(StartForm->BitBtn8);
    ui::test::Click(StartForm->BitBtn8);
    EXPECT_TRUE(rounds.empty());
}

// The dialog's behaviour here follows the two settings entries written before each show, whatever
// the access type is.
TEST_F(LoginDialog, ResultBoxDependsOnLine3NotOnTheAccessType) {
    struct Case {
        const char* line3;
        const char* line6;
        std::function<void()> round;
        uint8_t code;
        size_t boxes;
    };
    // A refusal produces no box in the first case, while the second case's tick result does
    // produce one. Because the boxes are cleared per case, the last check reads the second case's
    // box at index 0.
    const std::vector<Case> cases = {
        // Lines 3 and 6 both true: the password layout, but no box at all, also for a refusal.
        {"True", "True", [] {
             ui::test::TypeText(formlogin->Edit2, "wrong");
             ui::test::Click(formlogin->Button1);
         }, 8, 0},
        // All three lines false: no authorization, yet the tick's result is reported.
        {"False", "False", [] { ui::test::Advance(300); }, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line3);
        SettingsStore::WriteCf(SettingsStore::FullAccessForAll, c.line3);
        SettingsStore::WriteCf(SettingsStore::PasswordOnly, c.line6);
        dialogs.boxes.clear();
        rounds.push_back(c.round);
        // The first case starts the program; later cases show the already existing dialog again.
        if (!StartForm) StartUp();
        else formlogin->ShowModal();
        EXPECT_TRUE(rounds.empty());
        EXPECT_EQ(AuthECode, c.code);
        EXPECT_EQ(dialogs.boxes.size(), c.boxes);
        EXPECT_FALSE(formlogin->Visible());
    }
    ExpectResultBox(0, "Успешный вход: Полный доступ.", BoxIcon::Information);
}

// An unreadable WinAuth entry brings up the conversion error under the program's caption and keeps
// the earlier code 5. Once the entry is fixed, the fixture's close decides again, giving 3 and a
// result box at index 1.
TEST_F(LoginDialog, UnreadableAccessTypeGoesToTheDefaultErrorBox) {
    AccessControl::SetAccessType(2);
    rounds.push_back([] {
        AuthECode = 5;
        SettingsStore::WriteCf(SettingsStore::WinAuth, "xyz");
        ui::test::TypeText(formlogin->Edit2, "velmor");
        ui::test::Click(formlogin->Button1);
    });
    rounds.push_back([this] {
        EXPECT_EQ(AuthECode, 5) << "kept when the decision fails";
        EXPECT_TRUE(GroupsEnabled());
        EXPECT_THAT(BoxTexts(), ElementsAre("'xyz' is not a valid boolean value"));
        EXPECT_EQ(dialogs.boxes[0].caption, "VELMOR 1.1");
        SettingsStore::WriteCf(SettingsStore::WinAuth, "False");
    });
    StartUp();
    EXPECT_TRUE(rounds.empty());
    // Only a result box takes the confirmation back: the next close decides again.
    EXPECT_EQ(AuthECode, 3);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    ExpectResultBox(1, "Успешный вход: Полный доступ.", BoxIcon::Information);

    // At the show: the box, and the dialog as it was laid out last time.
    SettingsStore::WriteCf(SettingsStore::WinAuth, "xyz");
    dialogs.boxes.clear();
    // At the show, the error box comes first, and the dialog keeps the layout of its last show
    // without being confirmed. Closing it gives 0.
    rounds.push_back([this] {
        EXPECT_THAT(BoxTexts(), ElementsAre("'xyz' is not a valid boolean value"));
        EXPECT_EQ(formlogin->Label3.Caption(), "  Введите пароль для доступа:");
        EXPECT_FALSE(formlogin->LoginConfirmed);
        SettingsStore::WriteCf(SettingsStore::WinAuth, "False");
    });
    ui::test::Click(StartForm->BitBtn8);
    EXPECT_TRUE(rounds.empty());
    EXPECT_EQ(AuthECode, 0);
}

}  // namespace
