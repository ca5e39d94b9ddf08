#pragma once
// A private X display, with a window manager (openbox unless the test names another) where a test
// wants one, for tests that run the program under a real X server and look at its windows with the
// X tools.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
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
    // Asked to end, and made to after 10 s.
    ~Process() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) != 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fprintf(stderr, "process %d did not end within 10 s of SIGTERM: killed\n", static_cast<int>(pid_));
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// What a command writes; a command still running after 30 s is ended (its output is then what it wrote
// so far), so no look at the display waits for ever.
inline std::string Output(const std::string& command) {
    std::string quoted = "'";
    for (const char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::string text;
    if (FILE* out = ::popen(("timeout -k 5 30 sh -c " + quoted + " 2>/dev/null").c_str(), "r")) {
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

// Xvfb on a free display number, managed by openbox (or the window manager named) unless the test
// runs without a window manager.
class Display {
public:
    // The tools that are missing, empty when the session can run.
    static std::string Missing(const std::string& manager = "openbox") {
        std::string missing;
        for (const std::string& tool : {std::string("Xvfb"), manager, std::string("xdotool"), std::string("xprop"),
                                       std::string("xwininfo")})
            if (!Installed(tool.c_str())) missing += (missing.empty() ? "" : ", ") + tool;
        return missing;
    }

    explicit Display(const std::string& screen = "1280x1024x24", bool windowManager = true,
                     const std::string& manager = "openbox") {
        // The server takes a free display number itself and writes it once it is ready, so tests
        // running side by side never share one. It never resets: a server resets when its last client
        // leaves, and a client that comes meanwhile (the window manager or the tray after a first look
        // at the display) may find no display.
        int ready[2];
        if (pipe(ready) != 0) return;
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                                 "-noreset"},
                        std::vector<std::string>{}, ready[1]);
        close(ready[1]);
        std::string number;
        char c;
        pollfd written{ready[0], POLLIN, 0};
        while (poll(&written, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (number.empty()) std::fprintf(stderr, "Xvfb named no display within 30 s\n");
        if (number.empty()) return;
        name_ = ":" + number;
        if (!windowManager) {
            ready_ = true;
            return;
        }
        manager_.emplace(std::vector<std::string>{manager}, std::vector<std::string>{Env()});
        ready_ = Eventually([&] { return Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
    }

    bool Ready() const { return ready_; }
    const std::string& Name() const { return name_; }
    std::string Env() const { return "DISPLAY=" + name_; }
    // Runs an X tool on this display.
    std::string Run(const std::string& command) const { return Output(Env() + " " + command); }

    // The first visible window whose title contains the text (UTF-8); empty when there is none.
    std::string Window(const std::string& title) const {
        const std::string ids = Run("xdotool search --onlyvisible --name '" + title + "'");
        return ids.substr(0, ids.find('\n'));
    }
    // The window that has the keyboard, and the one the window manager calls active.
    std::string Focused() const {
        const std::string id = Run("xdotool getwindowfocus");
        return id.substr(0, id.find('\n'));
    }
    std::string Active() const {
        const std::string id = Run("xdotool getactivewindow");
        return id.substr(0, id.find('\n'));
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

// Every place and size that the windows right under the root (a window manager's frames) take while
// they are mapped, watched from the moment this is made: a window that appears once, in place, has
// one geometry for each showing.
class FrameWatch {
public:
    // Outer place and size.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
        std::string Text() const {
            return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                   std::to_string(y);
        }
    };
    // The geometries of each showing of a frame, the one it was mapped with first.
    using Showings = std::vector<std::vector<Geometry>>;

    explicit FrameWatch(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~FrameWatch() { xcb_disconnect(c_); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    bool Ready() const { return root_ != 0; }

    // Every frame shown so far, by its id, with its showings.
    std::map<uint32_t, Showings> Shown() {
        Read();
        std::map<uint32_t, Showings> shown;
        for (const auto& [id, frame] : frames_)
            if (!frame.showings.empty()) shown[id] = frame.showings;
        return shown;
    }
    // The frame that holds a window (its id as xdotool writes it); 0 when it has none.
    uint32_t FrameOf(const std::string& window) const { return TopOf(static_cast<uint32_t>(std::stoul(window))); }

private:
    struct Frame {
        Geometry now;
        bool mapped = false;
        Showings showings;
    };

    uint32_t TopOf(uint32_t id) const {
        for (;;) {
            if (frames_.count(id)) return id;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, id), nullptr);
            if (!tree) return 0;
            const uint32_t parent = tree->parent;
            std::free(tree);
            if (parent == root_) return id;
            id = parent;
        }
    }

    // The size with the window's X border, which some window managers draw their frame's edge with.
    static Geometry Outer(int x, int y, int width, int height, int border) {
        return {x, y, width + 2 * border, height + 2 * border};
    }

    void Read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            Take(*event);
            std::free(event);
        }
    }

    void Take(const xcb_generic_event_t& event) {
        switch (event.response_type & ~0x80) {
        case XCB_CREATE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_create_notify_event_t&>(event);
            if (e.parent == root_) frames_[e.window] = Frame{Outer(e.x, e.y, e.width, e.height, e.border_width), false, {}};
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (e.event != root_ || !frames_.count(e.window)) break;
            Frame& f = frames_[e.window];
            f.now = Outer(e.x, e.y, e.width, e.height, e.border_width);
            if (f.mapped && !(f.showings.back().back() == f.now)) f.showings.back().push_back(f.now);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.event != root_ || !frames_.count(e.window)) break;
            Frame& f = frames_[e.window];
            f.mapped = true;
            f.showings.push_back({f.now});
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (e.event == root_ && frames_.count(e.window)) frames_[e.window].mapped = false;
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            // A window taken into a frame is no frame itself; one given back to the root is again.
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (e.event != root_) break;
            if (e.parent == root_) frames_[e.window] = Frame{{e.x, e.y, 0, 0}, false, {}};
            else frames_.erase(e.window);
            break;
        }
        default:
            break;
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    std::map<uint32_t, Frame> frames_;
};

}  // namespace xsession
