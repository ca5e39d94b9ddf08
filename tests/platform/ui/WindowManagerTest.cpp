// The program under a real window manager (openbox on Xvfb), driven with xdotool and read with
// xprop and xwininfo: the login dialog and its result box belong to the windows they block, ask for
// no minimising or maximising, come back after a minimise, and Enter on a wrong password shows one
// box. Skipped, with the reason, where the X tools are not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "access/AccessControl.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"
#include "support/XSession.h"
#include "settings/SettingsStore.h"
#include "support/TempFolder.h"

namespace {

using xsession::Eventually;

class UnderOpenbox : public testing::Test {
protected:
    std::unique_ptr<xsession::Display> x;
    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<xsession::Process> program;
    std::string main, login;

    void SetUp() override {
        if (const std::string missing = xsession::Display::Missing(); !missing.empty())
            GTEST_SKIP() << "no window manager can run here, not installed: " << missing;
        x = std::make_unique<xsession::Display>();
        ASSERT_TRUE(x->Ready()) << "Xvfb with openbox did not start";
        folder = std::make_unique<TempFolder>();
        std::filesystem::copy_file(VELMOR_BINARY_DIR "/src/velmor", folder->file("velmor"));
        ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(),
                                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1)));
        SettingsStore::SetWSState(false);
        SettingsStore::SetAutoHideState(false);
        AccessControl::SetAccessType(2);  // the system password, "velmor"
        program = std::make_unique<xsession::Process>(std::vector<std::string>{folder->file("velmor")},
                                                      std::vector<std::string>{x->Env(), "QT_QPA_PLATFORM=xcb"});
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(Eventually([&] { return !(login = x->Window(text::ToUtf8("Вход в"))).empty(); }))
            << "the login dialog opens at start";
        main = x->Window(text::ToUtf8("Каталог реактивов"));
        ASSERT_FALSE(main.empty());
        ASSERT_TRUE(Eventually([&] { return Focused() == login; })) << "the login dialog has the keyboard";
    }

    std::string Focused() const {
        const std::string id = x->Run("xdotool getwindowfocus");
        return id.substr(0, id.find('\n'));
    }

    // A dialog whose hints offer no minimising or maximising. Openbox reads the window type (a dialog
    // is never maximised) but minimises whatever the hints say, together with the window it belongs to.
    void ExpectADialogWithoutMinimiseOrMaximise(const std::string& window, const char* what) const {
        EXPECT_NE(x->Property(window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << what;
        const std::string motif = x->Property(window, "_MOTIF_WM_HINTS");
        const size_t values = motif.find(" = ");
        ASSERT_NE(values, std::string::npos) << what << ": " << motif;
        const unsigned long flags = std::stoul(motif.substr(values + 3), nullptr, 16);
        const unsigned long functions = std::stoul(motif.substr(motif.find(", ", values) + 2), nullptr, 16);
        EXPECT_TRUE(flags & 1) << what << ": the functions are given, " << motif;
        EXPECT_EQ(functions & (8 | 16), 0u) << what << ": neither minimise nor maximise, " << motif;
        EXPECT_EQ(x->Property(window, "_NET_WM_ALLOWED_ACTIONS").find("MAXIMIZE"), std::string::npos) << what;
    }

    bool Shown(const std::string& window) const {
        return x->Viewable(window) && x->Property(window, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") == std::string::npos;
    }
};

TEST_F(UnderOpenbox, EnterOnAWrongPasswordShowsOneBoxAndEveryWindowBelongsToTheOneItBlocks) {
    EXPECT_EQ(x->TransientFor(login), main);
    ExpectADialogWithoutMinimiseOrMaximise(login, "login dialog");

    x->Run("xdotool type wrong");
    x->Run("xdotool key Return");
    const std::string title = text::ToUtf8("Результат авторизации");
    std::string box;
    ASSERT_TRUE(Eventually([&] { return !(box = x->Window(title)).empty(); })) << "the refusal box";
    EXPECT_EQ(x->TransientFor(box), login);
    ExpectADialogWithoutMinimiseOrMaximise(box, "result box");
    ASSERT_TRUE(Eventually([&] { return Focused() == box; }));

    // Pressed and released in the box: the press closes it, the release goes to the password box.
    x->Run("xdotool key Return");
    ASSERT_TRUE(Eventually([&] { return x->Window(title).empty(); })) << "Enter closes the box";
    EXPECT_FALSE(Eventually([&] { return !x->Window(title).empty(); }, std::chrono::seconds(2)))
        << "the release that followed showed the box again";
    EXPECT_TRUE(Shown(login)) << "the dialog waits";
    EXPECT_EQ(Focused(), login);
}

// Minimised, the dialog belongs to the main window: it goes with it and comes back with it, so the
// user is never left with a main window that answers nothing.
TEST_F(UnderOpenbox, AMinimisedLoginDialogComesBackWithTheMainWindow) {
    x->Run("xdotool windowminimize " + login);
    ASSERT_TRUE(Eventually([&] { return !x->Viewable(login); }));
    EXPECT_TRUE(Eventually([&] { return !Shown(main); })) << "no main window is left behind, blocked";
    x->Run("xdotool windowactivate " + main);
    EXPECT_TRUE(Eventually([&] { return Shown(main) && Shown(login); })) << "the dialog is back with the main window";
    EXPECT_TRUE(Eventually([&] { return Focused() == login; })) << "and has the keyboard";
}

}  // namespace
