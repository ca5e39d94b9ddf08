#pragma once
// The built program, copied into a folder of its own and started under the offscreen platform.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using Clock = std::chrono::steady_clock;

// How long a test waits for the program before it counts as hung: far beyond the program's slowness on
// a loaded machine when it runs alone (a browser beside it slows it further: see BrowserHangLimit).
constexpr std::chrono::seconds HangLimit{30};

// A port that nothing uses now, below the range the system hands to client connections: on a busy
// machine a port taken from that range can become some other process's connection before the program
// binds it.
inline uint16_t FreePort() {
    unsigned lowestEphemeral = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> lowestEphemeral;
    std::mt19937 pick{std::random_device{}()};
    std::uniform_int_distribution<unsigned> ports(10000, std::max(10001u, lowestEphemeral) - 1);
    for (;;) {
        const auto port = static_cast<uint16_t>(ports(pick));
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(port);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (free) return port;
    }
}

// Waits until done() holds, looking again every `interval`; false only when it still fails after `limit`.
template <class F>
bool Eventually(F done, std::chrono::seconds limit = HangLimit,
                std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    const auto since = Clock::now();
    while (!done()) {
        if (Clock::now() - since > limit) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

class RunningProgram {
public:
    RunningProgram(const std::string& folder, std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
        const std::string program = folder + "/velmor";
        std::filesystem::copy_file(VELMOR_BINARY_DIR "/src/velmor", program,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(VELMOR_BINARY_DIR "/src/velmor-ntlm-helper", folder + "/velmor-ntlm-helper",
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        args.insert(args.begin(), program);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }

    ~RunningProgram() {
        if (pid_ <= 0 || exited_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    bool Running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) return true;
        exited_ = true;
        status_ = status;
        return false;
    }
    // The wait status once the program has ended (see Running).
    int Status() const { return status_; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};
