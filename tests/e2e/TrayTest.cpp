// The program under a real X server with a notification area (trayer): started to the tray, its
// window is hidden behind an icon docked in the area; a click on the icon brings it back with the
// login dialog, and "Свернуть" hides it behind the icon again. Skipped, with the reason, where the X
// tools are not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/TempFolder.h"
#include "support/XSession.h"

namespace {

using xsession::Eventually;
using xsession::Installed;
using xsession::Output;
using xsession::Process;

TEST(Tray, StartInTrayAndMinimiseHideTheWindowBehindAnIconWhoseClickBringsItBackWithTheLogin) {
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo"})
        if (!Installed(tool)) GTEST_SKIP() << "no notification area can run here: " << tool << " is not installed";

    const xsession::Display display("800x600x24", false);
    ASSERT_TRUE(display.Ready());
    const std::string x = display.Env();
    const std::string tree = x + " xwininfo -root -tree";
    Process area({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24"}, {x});
    ASSERT_TRUE(Eventually([&] { return Output(tree).find("(\"panel\" \"trayer\")") != std::string::npos; }))
        << "the notification area shows within 30 s";

    TempFolder folder;
    std::filesystem::copy_file(VELMOR_BINARY_DIR "/src/velmor", folder.file("velmor"));
    ASSERT_TRUE(os::WriteFileAtomic(SettingsStore::IniPath(),
                                    SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1)));
    SettingsStore::SetWSState(false);
    SettingsStore::SetAutoHideState(true);
    Process program({folder.file("velmor")}, {x, "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(program.Started());

    // The icon: a small window of the program inside the area's panel.
    const std::regex window(R"re(0x[0-9a-f]+ "velmor": \("velmor" "velmor"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(\d+)\+(\d+))re");
    const std::string mainTitle = text::ToUtf8("\"Каталог реактивов и оборудования \"VELMOR\" 1.1\"");
    int left = -1, top = -1;
    std::string listing;
    const auto iconShown = [&] {
        listing = Output(tree);
        const size_t panel = listing.find("(\"panel\" \"trayer\")");
        if (panel == std::string::npos || listing.find(mainTitle) == std::string::npos) return false;
        for (std::sregex_iterator it(listing.begin() + static_cast<std::ptrdiff_t>(panel), listing.end(), window), end;
             it != end; ++it) {
            if (std::stoi((*it)[1]) <= 32 && std::stoi((*it)[2]) <= 32) {
                left = std::stoi((*it)[3]);
                top = std::stoi((*it)[4]);
                return true;
            }
        }
        return false;
    };
    // The area may still move the icon once it shows (docked at the screen's edge first, then in its
    // place): it is clicked once two looks half a second apart find it in the same place.
    const auto iconSettled = [&] {
        if (!iconShown()) return false;
        const int first[2] = {left, top};
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return iconShown() && left == first[0] && top == first[1];
    };
    ASSERT_TRUE(Eventually(iconSettled)) << "the icon shows and stays in one place within 30 s\n" << listing;
    const std::string mainWindow = Output(x + " xdotool search --name '" + text::ToUtf8("Каталог реактивов") + "'");
    ASSERT_FALSE(mainWindow.empty());
    const std::string mainId = mainWindow.substr(0, mainWindow.find('\n'));
    const std::string mapState = x + " xwininfo -id " + mainId;
    EXPECT_TRUE(Eventually([&] { return Output(mapState).find("IsUnMapped") != std::string::npos; }))
        << "the main window is hidden while the icon shows";

    Output(x + " xdotool mousemove " + std::to_string(left + 5) + " " + std::to_string(top + 5) + " click 1");
    EXPECT_TRUE(Eventually([&] { return Output(mapState).find("IsViewable") != std::string::npos; }))
        << "a click on the icon brings the window back";
    EXPECT_TRUE(Eventually([&] { return !iconShown(); })) << "and takes the icon away";
    std::string login;
    ASSERT_TRUE(Eventually([&] {
        login = Output(x + " xdotool search --name '" + text::ToUtf8("Вход в") + "'");
        return !login.empty();
    })) << "and asks for the login within 30 s";
    const std::string loginState = x + " xwininfo -id " + login.substr(0, login.find('\n'));
    // Without authorization the login accepts by itself.
    ASSERT_TRUE(Eventually([&] { return Output(loginState).find("IsViewable") == std::string::npos; }));

    // "Свернуть" hides the window behind the icon again.
    const std::string geometry = Output(mapState);
    std::smatch origin;
    ASSERT_TRUE(std::regex_search(geometry, origin,
                                  std::regex(R"(Absolute upper-left X:\s+(\d+)\s+Absolute upper-left Y:\s+(\d+))")));
    const int button[2] = {std::stoi(origin[1]) + 96, std::stoi(origin[2]) + 328};
    Output(x + " xdotool mousemove " + std::to_string(button[0]) + " " + std::to_string(button[1]) + " click 1");
    EXPECT_TRUE(Eventually([&] { return Output(mapState).find("IsUnMapped") != std::string::npos; }));
    EXPECT_TRUE(Eventually(iconShown)) << listing;
}

}  // namespace
