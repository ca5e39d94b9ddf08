// The program under a real X server with a notification area (trayer): started to the tray, its
// window is hidden behind an icon docked in the area; a click on the icon brings it back with the
// login dialog, and "Свернуть" hides it behind the icon again. Skipped, with the reason, where the X
// tools are not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

// A helper program, ended with the test.
class Process {
public:
    Process(std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0) env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Process() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

std::string Output(const std::string& command) {
    std::string text;
    if (FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
        ::pclose(out);
    }
    return text;
}

bool Installed(const char* tool) { return !Output(std::string("command -v ") + tool).empty(); }

// Waits for a condition; the limit only ends a hang.
template <class F>
bool Eventually(F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(Tray, StartInTrayAndMinimiseHideTheWindowBehindAnIconWhoseClickBringsItBackWithTheLogin) {
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo"})
        if (!Installed(tool)) GTEST_SKIP() << "no notification area can run here: " << tool << " is not installed";

    int number = 150;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const std::string display = ":" + std::to_string(number);
    const std::string x = "DISPLAY=" + display;
    Process server({"Xvfb", display, "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {});
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)); }));
    const std::string tree = x + " xwininfo -root -tree";
    Process area({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24"}, {x});
    ASSERT_TRUE(Eventually([&] { return Output(tree).find("(\"panel\" \"trayer\")") != std::string::npos; }));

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
    ASSERT_TRUE(Eventually(iconShown)) << listing;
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
    const std::string login = Output(x + " xdotool search --sync --name '" + text::ToUtf8("Вход в") + "'");
    ASSERT_FALSE(login.empty()) << "and asks for the login";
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
