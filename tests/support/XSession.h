#pragma once
// A private X display, with the openbox window manager where a test wants one, for tests that run the
// program under a real X server and look at its windows with the X tools.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace xsession {

// A program started with the test's environment (its display settings replaced), ended with it.
class Process {
public:
    // passFd, when given, is the child's descriptor 3.
    Process(std::vector<std::string> args, const std::vector<std::string>& extraEnv, int passFd = -1) {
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
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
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

inline std::string Output(const std::string& command) {
    std::string text;
    if (FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
        ::pclose(out);
    }
    return text;
}

inline bool Installed(const char* tool) { return !Output(std::string("command -v ") + tool).empty(); }

// Waits for a condition; the limit only ends a hang.
template <class F>
bool Eventually(F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Xvfb on a free display number, managed by openbox unless the test runs without a window manager.
class Display {
public:
    // The tools that are missing, empty when the session can run.
    static std::string Missing() {
        std::string missing;
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
            if (!Installed(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
        return missing;
    }

    explicit Display(const std::string& screen = "1280x1024x24", bool windowManager = true) {
        // The server takes a free display number itself and writes it once it is ready, so tests
        // running side by side never share one.
        int ready[2];
        if (pipe(ready) != 0) return;
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
                        std::vector<std::string>{}, ready[1]);
        close(ready[1]);
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        if (!windowManager) {
            ready_ = true;
            return;
        }
        manager_.emplace(std::vector<std::string>{"openbox"}, std::vector<std::string>{Env()});
        ready_ = Eventually([&] { return Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
    }

    bool Ready() const { return ready_; }
    std::string Env() const { return "DISPLAY=" + name_; }
    // Runs an X tool on this display.
    std::string Run(const std::string& command) const { return Output(Env() + " " + command); }

    // The first visible window whose title contains the text (UTF-8); empty when there is none.
    std::string Window(const std::string& title) const {
        const std::string ids = Run("xdotool search --onlyvisible --name '" + title + "'");
        return ids.substr(0, ids.find('\n'));
    }
    std::string Property(const std::string& window, const std::string& name) const {
        return Run("xprop -id " + window + " " + name);
    }
    bool Viewable(const std::string& window) const {
        return Run("xwininfo -id " + window).find("IsViewable") != std::string::npos;
    }
    // The window that WM_TRANSIENT_FOR names, as xdotool writes ids (decimal).
    std::string TransientFor(const std::string& window) const {
        const std::string line = Property(window, "WM_TRANSIENT_FOR");
        const size_t hash = line.find("# 0x");
        if (hash == std::string::npos) return {};
        return std::to_string(std::stoul(line.substr(hash + 2), nullptr, 16));
    }

private:
    std::string name_;
    std::optional<Process> server_;
    std::optional<Process> manager_;
    bool ready_ = false;
};

}  // namespace xsession
