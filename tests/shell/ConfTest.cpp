/*
 * Drives the settings dialog through the shared program fixture and checks what it loads, what it
 * writes back to the settings store, and how it switches the web server. Each test starts the
 * program windows from a fresh settings template on a free port. It then shows the dialog with
 * ShowConfig, whose actions run while the dialog is up, through the fixture's onModal hook.
 * Results are read back from the raw stored lines, the server's state and bindings, the recorded
 * message boxes, shell calls and the list of modal forms, so the order in modals is itself part of
 * what is checked.
 */
#include "shell/conf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "ProgramFixture.h"
#include "access/domsett.h"
#include "access/newpass.h"
#include "platform/http/HttpServer.h"
#include "platform/http/HttpTestClient.h"
#include "platform/ui/Dialogs.h"
#include "support/Keys.h"
#include "web/HtmlStorage.h"

namespace {

using testing::ElementsAre;
using testing::StartsWith;

// Binds a throwaway server to port 0 so the system picks an unused port, and returns the port it
// chose. The port is only known to be free at that moment, so each test binds it soon after.
uint16_t FreePort() {
    http::TIdHTTPServer probe;
    probe.Bindings.Add(0);
    probe.SetActive(true);
    return probe.LocalPort();
}

class SettingsDialog : public ProgramFixture {
protected:
    // The order matters. The template must exist before the port is written into it, and the port
    // must be stored before StartUpWindows, because the start-up step binds the server to the
    // stored port.
    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
        // Tests run side by side: never the default port.
        SettingsStore::SetWSPort(FreePort());
        StartUpWindows();
    }

    // The program up to its login, which the script closes.
    void StartUpWindows() {
        StartUp();
        // StartUp records the login as a modal form. Clearing the list makes every later
        // ElementsAre check start from the settings dialog alone.
        modals.clear();
    }

    // As the start-up step leaves the server: bound to the stored port, switched as stored.
    void ApplyStoredServerSettings() {
        // Deactivating first lets the bindings be replaced. The server then comes up only when the
        // stored state is on, so a test can put a port and state into the store and bring the
        // server in line without rerunning the start-up step.
        Server().SetActive(false);
        Server().Bindings.Clear();
        Server().Bindings.Add(SettingsStore::GetWSPort());
        Server().SetActive(SettingsStore::GetWSState());
    }

    // Shows the settings dialog modally; actions run while it is up.
    void ShowConfig(const std::function<void()>& actions = {}) {
        // The hook fires for every modal form but runs the actions only for the settings dialog.
        // Nested dialogs opened by a click, such as the password or domain ones, therefore do not
        // rerun them.
        onModal = [this, actions](ui::Form& form) {
            if (&form == config && actions) actions();
        };
        config->ShowModal();
        // Cleared so that a later modal show outside this call cannot run actions that capture a
        // finished test's locals.
        onModal = nullptr;
    }

    // Returns a stored line as raw text, so a test can tell whether a value was written in number
    // form (-1, 0) or as True/False.
    static std::string Line(uint8_t line) { return SettingsStore::ReadCf(line); }

    static void StoreAccessLines(const char* full, const char* password, const char* win) {
        SettingsStore::WriteCf(SettingsStore::FullAccessForAll, full);
        SettingsStore::WriteCf(SettingsStore::PasswordOnly, password);
        SettingsStore::WriteCf(SettingsStore::WinAuth, win);
    }

    http::TIdHTTPServer& Server() { return StartForm->IdHTTPServer1; }

    // Records a failure when there is not exactly one box, but still returns a reference: the last
    // box, or a static empty one when none was shown. The caller's checks then fail instead of
    // indexing an empty vector.
    const ui::test::Box& OnlyBox() {
        EXPECT_EQ(dialogs.boxes.size(), 1u);
        static const ui::test::Box none;
        return dialogs.boxes.empty() ? none : dialogs.boxes.back();
    }
};

// The dialog must hand out the very same storage objects as the settings store and the page
// storage, compared by address. Size and button states are checked as created, before any show has
// loaded the settings.
TEST_F(SettingsDialog, HoldsTheTemplateAndThePagesOfTheCoreWithoutCopies) {
    EXPECT_EQ(&Tconfig::DefaultIniStorage(), &SettingsStore::DefaultIniStorage());
    EXPECT_EQ(&Tconfig::HTMLStorage_index(), &HtmlStorage::HTMLStorage_index());
    EXPECT_EQ(config->ClientWidth(), 442);
    EXPECT_EQ(config->ClientHeight(), 450);
    EXPECT_TRUE(config->RadioButton1.Checked()) << "as the form has it";
    EXPECT_FALSE(config->SpeedButton1.Enabled());
    EXPECT_FALSE(config->SpeedButton2.Enabled());
    EXPECT_EQ(config->Label3.Caption(), "Порт веб-сервера:");
}

// The stored lines are written in number form, so a rewrite by the access type's handler shows as
// "True"/"False"; the relogin button shows the handler's switch.
TEST_F(SettingsDialog, FirstShowLoadsTheAccessTypeAndRunsTheHandlerOfARadioThatBecomesChecked) {
    // lines holds the stored values for the three access-type lines, and checked points at the
    // radio expected to be on. The two bools are the expected enabled states of the password and
    // domain buttons.
    struct Case {
        const char* lines[3];
        ui::RadioButton Tconfig::*checked;
        bool passwordButton;
        bool domainButton;
        const char* after[3];  // lines 3, 6, 12 after the show
    };
    // In the first case radio 1 is already checked as the form has it, so no handler runs and the
    // lines keep their number form. In the other two the radio changes, and its handler rewrites
    // all three lines as words. A stored -1 counts as the domain type being on.
    const Case cases[] = {
        {{"1", "0", "0"}, &Tconfig::RadioButton1, false, false, {"1", "0", "0"}},
        {{"0", "1", "0"}, &Tconfig::RadioButton2, true, false, {"False", "True", "False"}},
        {{"0", "0", "-1"}, &Tconfig::RadioButton3, false, true, {"False", "False", "True"}},
    };
    for (const Case& c : cases) {
        // Each case needs its own fresh program, so the windows are torn down before the lines are
        // stored, and the start-up step then reruns on them.
        windows.reset();
        StoreAccessLines(c.lines[0], c.lines[1], c.lines[2]);
        // A filled user list keeps the domain type from opening the domain dialog, which the final
        // check on modals relies on.
        AccessControl::SetWinAuthUsers(2, "bob\r\n");
        StartUpWindows();
        // Turned off beforehand so the check below shows that the handler switched the relogin
        // button on for the password and domain types.
        StartForm->BitBtn8.SetEnabled(false);
        ShowConfig();
        EXPECT_TRUE((config->*c.checked).Checked()) << c.lines[0] << c.lines[1] << c.lines[2];
        EXPECT_EQ(config->SpeedButton1.Enabled(), c.passwordButton);
        EXPECT_EQ(config->SpeedButton2.Enabled(), c.domainButton);
        EXPECT_EQ(Line(3), c.after[0]);
        EXPECT_EQ(Line(6), c.after[1]);
        EXPECT_EQ(Line(12), c.after[2]);
        EXPECT_EQ(StartForm->BitBtn8.Enabled(), c.checked != &Tconfig::RadioButton1);
        EXPECT_THAT(modals, ElementsAre(config)) << "a user list is filled: no domain dialog";
    }
}

TEST_F(SettingsDialog, LoadsTheOtherControlsAndWritesBackTheSwitchesThatChange) {
    // The free port stored by SetUp, which the load must put into the edit and the label.
    const int32_t port = SettingsStore::GetWSPort();
    // The switches are stored in four spellings, True, TRUE, 1 and false, to check that each one
    // loads.
    SettingsStore::SetBDName("CATALOGUE");
    SettingsStore::WriteCf(SettingsStore::WSState, "True");
    SettingsStore::WriteCf(SettingsStore::WSLogState, "TRUE");
    SettingsStore::WriteCf(SettingsStore::FullShowState, "1");
    SettingsStore::WriteCf(SettingsStore::AutoHideState, "false");
    ShowConfig();
    EXPECT_EQ(config->Edit1.Text(), "CATALOGUE");
    EXPECT_EQ(config->Edit2.Text(), std::to_string(port));
    EXPECT_EQ(config->Label3.Caption(), "Порт веб-сервера (" + std::to_string(port) + "):");
    EXPECT_TRUE(config->CheckBox1.Checked());
    EXPECT_TRUE(Server().Active()) << "loading switches the server to its stored state";
    EXPECT_EQ(Server().LocalPort(), port);
    EXPECT_TRUE(config->CheckBox2.Checked());
    EXPECT_TRUE(config->CheckBox3.Checked());
    EXPECT_FALSE(config->CheckBox4.Checked());
    // Each box whose state the load changed writes its line back in number form, -1.
    EXPECT_EQ(Line(SettingsStore::WSState), "-1");
    EXPECT_EQ(Line(SettingsStore::WSLogState), "-1");
    EXPECT_EQ(Line(SettingsStore::FullShowState), "-1");
    EXPECT_EQ(Line(SettingsStore::AutoHideState), "false") << "an unchanged box writes nothing";
    EXPECT_TRUE(dialogs.boxes.empty());

    // A later show reloads: a change made elsewhere reaches the boxes.
    SettingsStore::SetWSState(false);
    // A stored alias changed outside the dialog must also reach the edit on the next show.
    SettingsStore::SetBDName("OTHER");
    ShowConfig();
    EXPECT_FALSE(config->CheckBox1.Checked());
    EXPECT_FALSE(Server().Active());
    EXPECT_EQ(config->Edit1.Text(), "OTHER");
}

// With the domain type stored and no user listed, the domain dialog comes up first, while the
// settings dialog is still hidden and its alias edit still empty. The rest is loaded only after it
// closes.
TEST_F(SettingsDialog, StoredDomainTypeWithoutUsersOpensTheDomainDialogBeforeTheRestIsLoaded) {
    StoreAccessLines("False", "False", "True");
    SettingsStore::SetBDName("CATALOGUE");
    // Both start at values opposite to the expected ones, so passing checks prove that the hook
    // really ran for the domain dialog.
    bool shownBefore = true;
    std::string aliasDuringDomain = "unset";
    onModal = [&](ui::Form& form) {
        if (&form != domain) return;
        shownBefore = config->Visible();
        aliasDuringDomain = config->Edit1.Text();
    };
    config->ShowModal();
    EXPECT_THAT(modals, ElementsAre(domain, config));
    EXPECT_FALSE(shownBefore);
    EXPECT_EQ(aliasDuringDomain, "");
    EXPECT_EQ(config->Edit1.Text(), "CATALOGUE") << "the loading goes on after the domain dialog";
}

// A stored port that is not a number raises a conversion error, whose text lands in a default box.
// The alias, loaded before the port, keeps its value, while the log switch after it is never
// loaded.
TEST_F(SettingsDialog, StoredPortThatIsNoNumberStopsTheLoadingAndTheDialogShowsAnyway) {
    SettingsStore::WriteCf(SettingsStore::WSPort, "abc");
    // Stored as on, so an unchecked box proves that loading stopped rather than read false.
    SettingsStore::WriteCf(SettingsStore::WSLogState, "-1");
    ShowConfig();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "'abc' is not a valid integer value");
    EXPECT_EQ(dialogs.boxes[0].caption, "VELMOR 1.1");
    EXPECT_THAT(modals, ElementsAre(config));
    EXPECT_EQ(config->Edit1.Text(), "VELMOR") << "loaded before the port";
    EXPECT_FALSE(config->CheckBox2.Checked()) << "not loaded";
}

// The password type enables only the password button and the relogin button on the main window.
// The password button then opens the new-password form, and type 1 switches every button off
// again.
TEST_F(SettingsDialog, AccessTypeRadiosWriteTheTypeAndSwitchTheButtons) {
    ShowConfig([&] {
        ui::test::Click(config->RadioButton2);
        EXPECT_EQ(Line(3) + Line(6) + Line(12), "FalseTrueFalse");
        EXPECT_TRUE(config->SpeedButton1.Enabled());
        EXPECT_FALSE(config->SpeedButton2.Enabled());
        EXPECT_TRUE(StartForm->BitBtn8.Enabled());

        // Opens formnewpass as a second modal, which the final ElementsAre check expects.
        ui::test::Click(config->SpeedButton1);
        ui::test::Click(config->RadioButton1);
        EXPECT_EQ(Line(3) + Line(6) + Line(12), "TrueFalseFalse");
        EXPECT_FALSE(config->SpeedButton1.Enabled());
        EXPECT_FALSE(config->SpeedButton2.Enabled());
        EXPECT_FALSE(StartForm->BitBtn8.Enabled());
    });
    EXPECT_THAT(modals, ElementsAre(config, formnewpass));
}

// With every user list empty, choosing the domain type opens the domain dialog at once. Once a
// list is filled, the type is taken without the dialog, and the domain button still opens it on
// demand.
TEST_F(SettingsDialog, DomainTypeOpensTheDomainDialogAtOnceOnlyWhileEveryUserListIsEmpty) {
    ShowConfig([&] {
        ui::test::Click(config->RadioButton3);
        ASSERT_EQ(modals.size(), 2u);
        EXPECT_EQ(modals[1], domain);
        // The domain dialog, closed with no user listed, went back to access type 1.
        EXPECT_EQ(Line(3) + Line(6) + Line(12), "TrueFalseFalse");
        EXPECT_TRUE(config->RadioButton1.Checked());
        EXPECT_FALSE(config->SpeedButton2.Enabled());

        // Radio 1 is clicked first so that radio 3 is a change again and its handler runs. Entry 3
        // is given a user so the lists are no longer all empty.
        ui::test::Click(config->RadioButton1);
        AccessControl::SetWinAuthUsers(3, "*\r\n");
        ui::test::Click(config->RadioButton3);
        EXPECT_EQ(modals.size(), 2u) << "a list is filled";
        EXPECT_EQ(Line(3) + Line(6) + Line(12), "FalseFalseTrue");
        EXPECT_FALSE(config->SpeedButton1.Enabled());
        EXPECT_TRUE(config->SpeedButton2.Enabled());

        ui::test::Click(config->SpeedButton2);
        EXPECT_EQ(modals.size(), 3u);
        EXPECT_EQ(modals[2], domain);
    });
}

// The domain dialogs switch the type by checking a radio from code.
TEST_F(SettingsDialog, RadioCheckedFromCodeRunsItsHandler) {
    ShowConfig([&] {
        // A filled list keeps the code-driven check below from opening the domain dialog.
        AccessControl::SetWinAuthUsers(1, "ann\r\n");
        config->RadioButton3.SetChecked(true);
        EXPECT_EQ(Line(12), "True");
        config->RadioButton1.SetChecked(true);
        EXPECT_EQ(Line(3), "True");
        // Checking radio 1 from code clears radio 3, since the three act as one group.
        EXPECT_FALSE(config->RadioButton3.Checked());
    });
}

TEST_F(SettingsDialog, SwitchBoxesWriteTheirSettings) {
    ShowConfig([&] {
        struct Case {
            ui::CheckBox Tconfig::*box;
            uint8_t line;
        };
        // Each box is clicked twice from its loaded state. The stored line goes to -1 and then to
        // 0, so the first click turns the box on.
        for (const Case& c : {Case{&Tconfig::CheckBox2, SettingsStore::WSLogState},
                              Case{&Tconfig::CheckBox3, SettingsStore::FullShowState},
                              Case{&Tconfig::CheckBox4, SettingsStore::AutoHideState}}) {
            ui::test::Click(config->*c.box);
            EXPECT_EQ(Line(c.line), "-1") << (config->*c.box).Caption();
            ui::test::Click(config->*c.box);
            EXPECT_EQ(Line(c.line), "0") << (config->*c.box).Caption();
        }
    });
}

TEST_F(SettingsDialog, AliasListAndTheAliasInUse) {
    // aliases is the file content written before each refresh. selected is the combo index the
    // refresh must choose, and used is the name the use button must put into both the edit and the
    // store.
    struct Case {
        const char* aliases;
        int selected;
        const char* used;
    };
    // An empty file selects nothing (-1). In the second case the refresh picks index 1, passing
    // over both the first entry and the one that only extends that name. Without such an entry,
    // the first entry is selected.
    const Case cases[] = {
        {"", -1, ""},
        {"MAIN=a.sqlite\nvelmor=b.sqlite\nVELMOR2=c.sqlite\n", 1, "velmor"},
        {"MAIN=a.sqlite\nSPARE=b.sqlite\n", 0, "MAIN"},
    };
    ShowConfig([&] {
        // Using before any refresh finds no selection and stores an empty alias.
        ui::test::Click(config->SpeedButton3);
        EXPECT_EQ(config->Edit1.Text(), "") << "nothing chosen before the list is refreshed";
        EXPECT_EQ(Line(SettingsStore::BDName), "");
        for (const Case& c : cases) {
            ASSERT_TRUE(os::WriteFileAtomic(folder.file("velmor.aliases"), c.aliases));
            ui::test::Click(config->SpeedButton4);
            EXPECT_EQ(config->ComboBox1.ItemIndex(), c.selected) << c.aliases;
            ui::test::Click(config->SpeedButton3);
            EXPECT_EQ(config->Edit1.Text(), c.used);
            EXPECT_EQ(Line(SettingsStore::BDName), c.used);
        }
    });
    // The last case left two items, and a new show must not rebuild the combo.
    ShowConfig();
    EXPECT_EQ(config->ComboBox1.Items().Count(), 2) << "the list stays between showings";
}

// For the server both on and off, a new port applied with SpeedButton5 rebinds the server, stores
// the port, refreshes the label and leaves the on/off state as it was. Only an active server is
// probed with a real request.
TEST_F(SettingsDialog, PortChangeRebindsTheServerAndKeepsItsState) {
    for (const bool on : {true, false}) {
        SettingsStore::SetWSPort(FreePort());
        SettingsStore::SetWSState(on);
        // Brings the server in line with the store before the dialog loads, so the ASSERT inside
        // sees the state under test.
        ApplyStoredServerSettings();
        const uint16_t newPort = FreePort();
        ShowConfig([&] {
            ASSERT_EQ(Server().Active(), on);
            config->Edit2.SetText(std::to_string(newPort));
            ui::test::Click(config->SpeedButton5);
        });
        EXPECT_EQ(Server().Active(), on);
        EXPECT_EQ(Server().Bindings.Port(), newPort);
        if (on) {
            EXPECT_EQ(Server().LocalPort(), newPort);
            EXPECT_TRUE(httptest::Request(newPort, "GET", "/").answered);
        }
        EXPECT_EQ(SettingsStore::GetWSPort(), newPort);
        EXPECT_EQ(SettingsStore::GetWSState(), on);
        EXPECT_EQ(config->Label3.Caption(), "Порт веб-сервера (" + std::to_string(newPort) + "):");
        EXPECT_TRUE(dialogs.boxes.empty());
    }
}

// Three inputs fail to apply: text, a number above 65535, and a port already held by another
// server. Each one shows an error box owned by the dialog and stops the server. The stored port,
// the stored state (-1) and the checked box are all kept.
TEST_F(SettingsDialog, PortThatFailsStopsTheServerAndKeepsTheStoredPort) {
    http::TIdHTTPServer holder;  // keeps a port busy
    holder.Bindings.Add(0);
    holder.SetActive(true);
    // Another free port, different from the one the holder keeps busy.
    const std::string stored = std::to_string(FreePort());
    const std::string prefix = "Некорректный номер порта веб-сервера (";
    const std::string suffix = "). Укажите допустимое значение.";
    for (const std::string& typed : {std::string("порт"), std::string("70000"), std::to_string(holder.LocalPort())}) {
        SettingsStore::WriteCf(SettingsStore::WSPort, stored);
        SettingsStore::SetWSState(true);
        ApplyStoredServerSettings();
        // Cleared on every pass, so each pass checks only its own box.
        dialogs.boxes.clear();
        ShowConfig([&] {
            ASSERT_TRUE(Server().Active());
            config->Edit2.Clear();
            ui::test::TypeText(config->Edit2, typed);
            ui::test::Click(config->SpeedButton5);
            const ui::test::Box& box = OnlyBox();
            EXPECT_THAT(box.text, StartsWith(prefix)) << typed;
            EXPECT_EQ(box.text.substr(box.text.size() - suffix.size()), suffix);
            EXPECT_EQ(box.caption, "Ошибка");
            EXPECT_EQ(box.icon, ui::test::BoxIcon::Error);
            EXPECT_EQ(box.owner, config);
            EXPECT_FALSE(Server().Active()) << typed;
            EXPECT_EQ(Server().Bindings.Port(), std::stoi(stored));
            EXPECT_TRUE(config->CheckBox1.Checked());
            EXPECT_EQ(Line(SettingsStore::WSState), "-1");
            EXPECT_EQ(Line(SettingsStore::WSPort), stored);
            EXPECT_EQ(config->Label3.Caption(), "Порт веб-сервера (" + stored + "):");

            // The server box pressed twice starts the server again, on the stored port.
            ui::test::Click(config->CheckBox1);
            ui::test::Click(config->CheckBox1);
            EXPECT_TRUE(Server().Active());
            EXPECT_EQ(Server().LocalPort(), std::stoi(stored));
            EXPECT_EQ(Line(SettingsStore::WSState), "-1");
        });
    }
    // Because the boxes are cleared on each pass, box 0 here belongs to the last input, the busy
    // port. Its middle is the system message for EADDRINUSE.
    EXPECT_EQ(dialogs.boxes[0].text, prefix + os::SysErrorMessage(EADDRINUSE) + suffix)
        << "the system text names the cause";
}

// The server box switches the server and its stored state both ways. When another server holds the
// stored port, switching on shows an error box and stores the state off. The box stays checked
// until the next show reloads it from the store.
TEST_F(SettingsDialog, ServerBoxSwitchesTheServerAndReportsAPortInUse) {
    ShowConfig([&] {
        ui::test::Click(config->CheckBox1);
        EXPECT_TRUE(Server().Active());
        EXPECT_EQ(Line(SettingsStore::WSState), "-1");
        ui::test::Click(config->CheckBox1);
        EXPECT_FALSE(Server().Active());
        EXPECT_EQ(Line(SettingsStore::WSState), "0");
    });
    EXPECT_TRUE(dialogs.boxes.empty());

    // Takes the stored port so that the dialog's server cannot bind it.
    http::TIdHTTPServer holder;
    holder.Bindings.Add(static_cast<int32_t>(SettingsStore::GetWSPort()));
    holder.SetActive(true);
    ShowConfig([&] { ui::test::Click(config->CheckBox1); });
    const ui::test::Box& box = OnlyBox();
    EXPECT_EQ(box.text, "При попытке запуска веб-сервера возникли ошибки (" + os::SysErrorMessage(EADDRINUSE) +
                            "). Веб-сервер не запущен.");
    EXPECT_EQ(box.caption, "Ошибка");
    EXPECT_EQ(box.icon, ui::test::BoxIcon::Error);
    EXPECT_EQ(box.owner, config);
    EXPECT_FALSE(Server().Active());
    EXPECT_EQ(Line(SettingsStore::WSState), "0");
    EXPECT_TRUE(config->CheckBox1.Checked()) << "until the dialog is shown again";
    ShowConfig();
    EXPECT_FALSE(config->CheckBox1.Checked());
}

// A request on a worker thread waits for the main thread to show a box while the server box switches
// the server off: the box is shown and the switch returns.
TEST_F(SettingsDialog, SwitchingOffServesABoxThatARequestWaitsFor) {
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false;
    int answer = 0;
    // The handler runs on a server worker thread. It signals that it has entered, then blocks in a
    // message box that the main thread has to show.
    Server().OnCommandGet = [&](http::RequestInfo&, http::ResponseInfo& res) {
        {
            std::lock_guard l(lock);
            entered = true;
        }
        cv.notify_all();
        answer = ui::MessageBox(nullptr, "from a request", "Ошибка", ui::MB_OK | ui::MB_ICONERROR);
        res.ContentText = "done";
    };
    SettingsStore::SetWSState(true);
    ApplyStoredServerSettings();
    ShowConfig([&] {
        ASSERT_TRUE(Server().Active());
        // The request runs on its own thread, which leaves the main thread free to wait and then
        // click.
        auto client =
            std::async(std::launch::async, [port = Server().LocalPort()] { return httptest::Request(port, "GET", "/"); });
        {
            // Waiting until the handler is inside guarantees that the switch-off happens while a
            // request is still in flight.
            std::unique_lock l(lock);
            cv.wait(l, [&] { return entered; });
        }
        // The switch-off returns only after the waiting box has been shown and answered, so the
        // request then finishes with its body.
        ui::test::Click(config->CheckBox1);
        EXPECT_FALSE(Server().Active());
        EXPECT_EQ(client.get().body, "done");
    });
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "from a request");
    EXPECT_EQ(answer, ui::IDOK);
    EXPECT_EQ(Line(SettingsStore::WSState), "0");
}

// Keyboard only: Tab reaches the flat refresh, use and apply buttons and the link, and Space or
// Enter presses each of them. Enter on the link must act on the link and must not close the
// dialog.
TEST_F(SettingsDialog, TabReachesTheFlatButtonsAndTheLinkWhichSpaceAndEnterPress) {
    ASSERT_TRUE(os::WriteFileAtomic(folder.file("velmor.aliases"), "MAIN=a.sqlite\nvelmor=b.sqlite\n"));
    const uint16_t newPort = FreePort();
    ShowConfig([&] {
        ui::test::Activate(*config);
        config->Edit2.SetText(std::to_string(newPort));
        ASSERT_TRUE(keys::TabTo(config->SpeedButton4)) << "Обновить";
        keys::Stroke(Qt::Key_Space);
        EXPECT_EQ(config->ComboBox1.ItemIndex(), 1);
        ASSERT_TRUE(keys::TabTo(config->SpeedButton3)) << "Использовать";
        keys::Stroke(Qt::Key_Return);
        EXPECT_EQ(config->Edit1.Text(), "velmor");
        ASSERT_TRUE(keys::TabTo(config->SpeedButton5)) << "Применить";
        keys::Stroke(Qt::Key_Space);
        EXPECT_EQ(config->Label3.Caption(), "Порт веб-сервера (" + std::to_string(newPort) + "):");
        ASSERT_TRUE(keys::TabTo(config->Label4)) << "проверить";
        keys::Stroke(Qt::Key_Return);
        // The Space presses the link a second time, which is why two shell calls are expected
        // below.
        keys::Stroke(Qt::Key_Space);
        EXPECT_TRUE(config->Visible()) << "Enter went to the link, not to the dialog";
    });
    EXPECT_EQ(SettingsStore::GetBDName(), "velmor");
    EXPECT_EQ(SettingsStore::GetWSPort(), newPort);
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[0].target, "http://localhost:" + std::to_string(newPort));
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The link opens localhost on the port typed in the edit, even though that port was never applied.
// The close button sets a modal result, and that ends the modal show.
TEST_F(SettingsDialog, LinkOpensTheTypedPortAndCloseButtonEndsTheDialog) {
    const int32_t stored = SettingsStore::GetWSPort();
    int result = ui::mrNone;
    ShowConfig([&] {
        config->Edit2.SetText("8080");
        ui::test::Click(config->Label4);
        ui::test::Click(config->Button1);
        result = config->ModalResult();
    });
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].target, "http://localhost:8080");
    EXPECT_FALSE(shell.calls[0].maximized);
    EXPECT_EQ(SettingsStore::GetWSPort(), stored) << "not applied";
    EXPECT_NE(result, ui::mrNone);
}

}  // namespace
