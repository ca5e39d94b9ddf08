// The program under each window manager it meets (openbox and icewm on Xvfb), driven with xdotool
// and watched through the X server's own events: the main and the entry window appear once, where and
// as large as they stay, and when a box and the window that showed it close, the main window has the keyboard again
// with its focused control; after the login Enter opens the entry window; expanded on a small screen, the main
// window moves once and keeps its frame on the screen. Skipped, with the reason, where the X tools are not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/Codepage.h"
#include "support/CatalogueDb.h"
#include "support/LoggedInProgram.h"
#include "support/XSession.h"

namespace {

using xsession::Eventually;

class ManagedWindows : public testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<xsession::Display> x;
    std::unique_ptr<xsession::FrameWatch> frames;
    std::unique_ptr<CatalogueDb> catalogue;
    std::unique_ptr<xsession::Process> program;
    std::string main;

    void SetUp() override {
        if (const std::string missing = xsession::Display::Missing(GetParam()); !missing.empty())
            GTEST_SKIP() << "no window manager can run here, not installed: " << missing;
        x = std::make_unique<xsession::Display>(Screen(), true, GetParam());
        ASSERT_TRUE(x->Ready()) << "Xvfb with " << GetParam() << " did not start";
        frames = std::make_unique<xsession::FrameWatch>(x->Name());
        ASSERT_TRUE(frames->Ready());
        catalogue = std::make_unique<CatalogueDb>(CatalogueDb::DefaultDatabase);
        xsession::StartLoggedIn(*x, *catalogue, false, program, main);
    }

    virtual std::string Screen() const { return "1280x1024x24"; }

    // Clicks a point of the window's own area.
    void Click(const std::string& window, int left, int top) const {
        int x0 = 0, y0 = 0;
        std::istringstream info(x->Run("xwininfo -id " + window));
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("  Absolute upper-left X:", 0) == 0) x0 = std::stoi(line.substr(line.find(':') + 1));
            if (line.rfind("  Absolute upper-left Y:", 0) == 0) y0 = std::stoi(line.substr(line.find(':') + 1));
        }
        x->Run("xdotool mousemove " + std::to_string(x0 + left) + " " + std::to_string(y0 + top) + " click 1");
    }
};

TEST_P(ManagedWindows, WindowsAppearOnceWhereAndAsLargeAsTheyStay) {
    Click(main, 224, 57);  // the entry window's button
    const std::string title = text::ToUtf8("Ввод сведений о приходе или расходе");
    std::string entry;
    ASSERT_TRUE(Eventually([&] { return !(entry = x->Window(title)).empty() && x->Focused() == entry; }));
    // A window moved or resized after it appeared has done so by the time it has the keyboard; a short
    // wait more catches one that moves late.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const auto shown = frames->Shown();
    for (const std::string& window : {main, entry}) {
        const auto frame = shown.find(frames->FrameOf(window));
        ASSERT_NE(frame, shown.end()) << "the frame of window " << window << " was seen mapped";
        for (const auto& geometries : frame->second) {
            std::string path;
            for (const auto& g : geometries) path += " " + g.Text();
            EXPECT_EQ(geometries.size(), 1u) << "window " << window << " moved or resized while shown:" << path;
        }
    }
    const xsession::FrameWatch::Geometry first = shown.at(frames->FrameOf(entry)).front().front();
    EXPECT_EQ(std::to_string(first.width) + "x" + std::to_string(first.height), "473x504")
        << "the entry window appeared with its outer size";
}

// Saving the purchase plan ends in the box "Выполнено!", after which the plan window closes. Enter
// then presses the main window's focused button again; the window manager's own choice of a window
// to activate falls on none now and then, so the round is repeated.
TEST_P(ManagedWindows, AfterASaveAndItsBoxTheMainWindowHasTheKeyboardWithItsFocusedButton) {
    const std::string planTitle = text::ToUtf8("Формирование плана по закупкам");
    const std::string doneTitle = text::ToUtf8("Выполнено!");
    const int rounds = 8;
    for (int round = 0; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round == 0) Click(main, 224, 225);  // the purchase plan's button, which takes the focus
        else x->Run("xdotool key Return");
        std::string plan;
        ASSERT_TRUE(Eventually([&] { return !(plan = x->Window(planTitle)).empty() && x->Focused() == plan; }))
            << "the plan window opens";
        if (round == rounds) break;

        Click(plan, 412, 124);  // "Готово"
        std::string dialog;
        ASSERT_TRUE(Eventually([&] {
            dialog = x->Focused();
            return dialog != plan && x->TransientFor(dialog) == plan;
        })) << "the save dialog opens over the plan window";
        const std::string file = catalogue->Folder().path() + "/plan" + std::to_string(round) + ".htm";
        x->Run("xdotool key ctrl+a");
        x->Run("xdotool type '" + file + "'");
        x->Run("xdotool key Return");
        std::string box;
        ASSERT_TRUE(Eventually([&] { return !(box = x->Window(doneTitle)).empty() && x->Focused() == box; }))
            << "the box after the save";
        EXPECT_TRUE(std::filesystem::exists(file));
        x->Run("xdotool key Return");
        ASSERT_TRUE(Eventually([&] { return x->Window(planTitle).empty(); })) << "the plan window closes";
        ASSERT_TRUE(Eventually([&] { return x->Active() == main && x->Focused() == main; }, std::chrono::seconds(10)))
            << "active: " << x->Active() << ", keyboard: " << x->Focused() << ", main window: " << main;
    }
}

// Enter, the first key after the login, presses the first task button: the entry window opens.
TEST_P(ManagedWindows, TheFirstEnterAfterTheLoginOpensTheEntryWindow) {
    ASSERT_TRUE(Eventually([&] { return x->Active() == main && x->Focused() == main; }, std::chrono::seconds(10)))
        << "the main window has the keyboard after the login";
    x->Run("xdotool key Return");
    const std::string title = text::ToUtf8("Ввод сведений о приходе или расходе");
    std::string entry;
    EXPECT_TRUE(Eventually([&] { return !(entry = x->Window(title)).empty() && x->Focused() == entry; },
                           std::chrono::seconds(10)))
        << "no entry window; the main window's title bar reads: " << x->Property(main, "WM_NAME");
}

// The main window at the middle of a 800 x 600 screen grows by its service group past the bottom.
class ManagedWindowsOnASmallScreen : public ManagedWindows {
protected:
    std::string Screen() const override { return "800x600x24"; }
};

TEST_P(ManagedWindowsOnASmallScreen, TheExpandedMainWindowMovesOnceAndKeepsItsFrameOnTheScreen) {
    const uint32_t frame = frames->FrameOf(main);
    const auto showing = [&] { return frames->Shown().at(frame).back(); };
    const xsession::FrameWatch::Geometry before = showing().back();
    Click(main, 87 + 32, 384 + 7);  // "v"
    ASSERT_TRUE(Eventually([&] { return showing().back().height > before.height; }, std::chrono::seconds(10)))
        << "the window grows";
    // A window manager that moves it again does so at once; a short wait more catches it.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const auto geometries = showing();
    std::string path;
    for (const auto& g : geometries) path += " " + g.Text();
    const auto start = std::find(geometries.begin(), geometries.end(), before);
    ASSERT_NE(start, geometries.end()) << path;
    int moves = 0;
    for (auto g = start; g != geometries.end(); ++g) {
        if (g != start && (g->x != g[-1].x || g->y != g[-1].y)) ++moves;
        EXPECT_TRUE(g->x >= 0 && g->y >= 0 && g->x + g->width <= 800 && g->y + g->height <= 600)
            << "the frame " << g->Text() << " is off the screen:" << path;
    }
    EXPECT_LE(moves, 1) << path;
    EXPECT_EQ(geometries.back().height, 570) << "the outer height:" << path;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ManagedWindows, testing::Values("openbox", "icewm"));
INSTANTIATE_TEST_SUITE_P(WindowManagers, ManagedWindowsOnASmallScreen, testing::Values("openbox", "icewm"));

}  // namespace
