/*
 * These tests start the program's windows over a settings file made from the template and check
 * the splash form: its size, caption and fonts, the labels that appear as its timer ticks, the
 * hand-over to the main window at tick 71 or at the 2400 ms end timer, and the command-line
 * options read while it is created. Time moves only through the virtual clock, and the amounts
 * passed to Advance assume one tick every 25 ms. The help option ends the process, so that case
 * runs in a death-test child that reports through its output and exit status.
 */
#include "shell/velmorlogo.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QApplication>
#include <QWidget>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtAccess.h"

namespace {

class Splash : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // The start-up reads this file; the read-failure test deletes it again before starting.
        WriteTemplate();
    }
};

TEST_F(Splash, IsTheMainFormAndShowsOnlyWhenTheLoopStarts) {
    Start();
    EXPECT_EQ(ui::Application::MainForm(), splash);
    EXPECT_EQ(splash->Caption(), "Загрузка VELMOR...");
    EXPECT_EQ(splash->ClientWidth(), 502);
    EXPECT_EQ(splash->ClientHeight(), 245);
    EXPECT_FALSE(splash->Visible());
    EXPECT_FALSE(StartForm->Visible());
    EXPECT_EQ(SplashTicks, 0);
    EXPECT_EQ(ui::test::WidgetOf(splash->Label1)->font().pixelSize(), 48) << "fonts are sized in pixels";
    EXPECT_EQ(splash->Label1.FontColor(), ui::RGB(210, 0, 64));
    EXPECT_TRUE(splash->Image1.HasPicture());
}

TEST_F(Splash, LabelsAppearAtTicks10And25And40AndTheTitleColourDarkensToTheOthers) {
    Start();
    splash->Show();
    struct Step {
        int tick;
        bool label2, label3, label4;
    };
    for (const Step& step : {Step{9, false, false, false}, Step{10, true, false, false}, Step{24, true, false, false},
                             Step{25, true, true, false}, Step{39, true, true, false}, Step{40, true, true, true}}) {
        // Advances by the gap between the wanted tick and the current count, e.g. from tick 10 to
        // tick 24 by (24 - 10) * 25 = 350 ms.
        ui::test::Advance(static_cast<uint32_t>(step.tick * 25 - SplashTicks * 25));
        ASSERT_EQ(SplashTicks, step.tick);
        EXPECT_EQ(splash->Label2.Visible(), step.label2) << "tick " << step.tick;
        EXPECT_EQ(splash->Label3.Visible(), step.label3) << "tick " << step.tick;
        EXPECT_EQ(splash->Label4.Visible(), step.label4) << "tick " << step.tick;
    }
    // Thirty more ticks from 40 bring the count to 70, one short of the hand-over.
    ui::test::Advance(30 * 25);
    ASSERT_EQ(SplashTicks, 70);
    EXPECT_EQ(splash->Label1.FontColor(), ui::RGB(0, 0, 64));
    EXPECT_EQ(splash->Label1.FontColor(), splash->Label2.FontColor());
    EXPECT_FALSE(StartForm->Visible()) << "the main window waits for tick 71";
    EXPECT_TRUE(splash->Visible());

    // Tick 71 sets the title's last colour and shows and activates the main window.
    ui::test::Advance(25);
    EXPECT_EQ(splash->Label1.FontColor(), ui::RGB(253, 255, 63));
    EXPECT_TRUE(StartForm->Visible());
    EXPECT_TRUE(StartForm->Active());
    EXPECT_FALSE(splash->Visible()) << "the main window's activation hides the splash";
}

TEST_F(Splash, EndTimerAt2400MsShowsTheMainWindowWhenTheTicksComeLate) {
    Start();
    splash->Show();
    // At 35 ms, tick 71 would come at 71 * 35 = 2485 ms, after the 2400 ms end timer, so the end
    // timer does the hand-over.
    splash->Timer2.SetInterval(35);  // stretched ticks: tick 71 would fall after 2.4 s
    ui::test::Advance(2399);
    EXPECT_FALSE(StartForm->Visible());
    EXPECT_TRUE(splash->Visible());
    ui::test::Advance(1);
    EXPECT_TRUE(StartForm->Visible());
    EXPECT_FALSE(splash->Visible());
    EXPECT_FALSE(splash->Timer2.Enabled());
    EXPECT_TRUE(splash->Timer1.Enabled()) << "the end timer keeps running and changes nothing more";
    // The count is kept to show that no tick runs later: 2400 ms on it is unchanged, and the main
    // window hidden by hand stays hidden.
    const uint8_t ticks = SplashTicks;
    StartForm->Hide();
    ui::test::Advance(2400);
    EXPECT_EQ(SplashTicks, ticks);
    EXPECT_FALSE(StartForm->Visible());
    EXPECT_FALSE(splash->Visible());
}

TEST_F(Splash, SetAutoHideWritesLine54BeforeAnyWindowAndTheStartEndsInTheTray) {
    SetCommandLine({"-setautohide"});
    Start();
    EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::AutoHideState), "-1");
    EXPECT_FALSE(splash->Visible());
    splash->Show();
    // Runs through the start-up step at 2.6 s.
    ui::test::Advance(2600);
    EXPECT_TRUE(StartForm->CoolTrayIcon1->IconVisible());
    EXPECT_FALSE(StartForm->Visible());
    EXPECT_TRUE(modals.empty()) << "no login";
}

TEST_F(Splash, OptionsInOtherPlacesOrLetterCasesAreIgnored) {
    // The option counts only as the first argument and in lower case; in each of these lists it is
    // not found, so nothing is opened and auto-hide keeps the template's "False".
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-SHOWHELP"}, {"-showconf", "-showhelp"}, {"x", "-setautohide"}, {"-SetAutoHide"}, {"-showconf", "-setautohide"}}) {
        SetCommandLine(args);
        Start();
        EXPECT_TRUE(shell.calls.empty()) << args[0];
        EXPECT_EQ(SettingsStore::ReadCf(SettingsStore::AutoHideState), "False") << args[0];
        // Destroys the windows so the next Start creates them afresh with the next command line.
        windows.reset();
    }
}

TEST_F(Splash, SetAutoHideWithoutASettingsFileShowsTheReadFailureOwnedByNoWindowAndEndsTheProgram) {
    std::remove(SettingsStore::IniPath().c_str());
    SetCommandLine({"-setautohide"});
    Start();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // No window exists yet to own the box.
    EXPECT_EQ(dialogs.boxes[0].owner, nullptr);
    EXPECT_EQ(dialogs.boxes[0].caption, "Ошибка");
    EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Error);
    EXPECT_THAT(dialogs.boxes[0].text, testing::StartsWith("Ошибка чтения-записи файла настроек ("));
    EXPECT_TRUE(ui::Application::Terminated());
    ui::Application::Run();  // returns at once: the program ends as its message loop starts
    EXPECT_FALSE(splash->Visible());
}

// Carries the child's exit status from the status predicate to the output matcher below.
int g_helpStatus = -1;

TEST(SplashDeathTest, ShowHelpOpensTheHelpFileAndEndsTheProcessWithItsIdentifier) {
    // The child starts the test binary afresh: a process with windows of its own, not a fork of ours.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            os::SetProgramFolder("/opt/velmor");
            SetCommandLine({"-showhelp"});
            ui::test::ShellRecorder shell;
            shell.onOpen = [](const ui::test::ShellCall& call) {
                // Counts the visible top-level windows when the help opens; the matcher expects
                // none.
                int shown = 0;
                for (QWidget* w : QApplication::topLevelWidgets()) shown += w->isVisible();
                std::fprintf(stderr, "open %s maximized=%d shown=%d\n", call.target.c_str(), call.maximized, shown);
            };
            std::fprintf(stderr, "pid %u\n", os::GetCurrentProcessId());
            Tsplash created;
            std::fprintf(stderr, "still running\n");
        },
        [](int status) {
            g_helpStatus = status;
            return WIFEXITED(status);
        },
        testing::Matcher<const std::string&>(testing::Truly([](const std::string& err) {
            // Reads back the pid the child printed; without it the match fails.
            unsigned pid = 0;
            const size_t at = err.find("pid ");
            if (at == std::string::npos || std::sscanf(err.c_str() + at, "pid %u", &pid) != 1) return false;
            // An exit code keeps only 8 bits, so it is compared with the pid's low byte, e.g. pid
            // 70000 gives 70000 & 0xFF = 112. The absent "still running" shows that creating the
            // splash never returned.
            return WEXITSTATUS(g_helpStatus) == static_cast<int>(pid & 0xFF) &&
                   err.find("open /opt/velmor/velmor.chm maximized=1 shown=0") != std::string::npos &&
                   err.find("still running") == std::string::npos;
        })));
    // Restores the style so later death tests run as configured.
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
