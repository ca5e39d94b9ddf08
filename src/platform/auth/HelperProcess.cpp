#include "platform/auth/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/auth/HelperWire.h"

extern char** environ;

namespace auth {
namespace {

// The helper's end of the socket becomes its descriptor 3; it gets nothing else of ours, and the
// signal mask and dispositions of a default process whatever the starting thread had.
pid_t Spawn(const std::string& path, int channel) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn_file_actions_adddup2(&actions, channel, 3) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions, 4) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
        posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

wire::Deadline FromNow() { return std::chrono::steady_clock::now() + HelperProcess::Deadline; }

// Killed helpers not yet reaped: a killed process still has to be scheduled to end, which a check
// need not wait for.
std::mutex g_endingLock;
std::vector<pid_t> g_ending;

void ReapEnded() {
    std::lock_guard lock(g_endingLock);
    std::erase_if(g_ending, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

void Reap(pid_t pid) {
    ReapEnded();
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::lock_guard lock(g_endingLock);
    g_ending.push_back(pid);
}

}  // namespace

std::shared_ptr<HelperProcess> HelperProcess::Start(const std::string& path) {
    ReapEnded();
    if (path.empty()) return nullptr;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    const pid_t pid = Spawn(path, ends[1]);
    ::close(ends[1]);
    if (pid <= 0) {
        ::close(ends[0]);
        return nullptr;
    }
    return std::shared_ptr<HelperProcess>(new HelperProcess(pid, ends[0]));
}

HelperProcess::~HelperProcess() { Stop(); }

void HelperProcess::StopLocked() {
    if (m_stopped) return;
    m_stopped = true;
    ::kill(m_pid, SIGKILL);
    Reap(m_pid);
    ::close(m_socket);
    m_socket = -1;
}

void HelperProcess::Stop() {
    std::lock_guard lock(m_lock);
    StopLocked();
}

bool HelperProcess::AwaitReady() {
    if (m_ready) return true;
    std::string body;
    if (!wire::ReceiveFrame(m_socket, body, FromNow())) return false;
    wire::Reader report(body);
    wire::Op op{};
    m_ready = report.Operation(op) && op == wire::Op::Ready && report.Complete();
    return m_ready;
}

bool HelperProcess::Exchange(const std::string& request, std::string& reply) {
    std::lock_guard lock(m_lock);
    if (m_stopped) return false;
    if (AwaitReady() && wire::SendFrame(m_socket, request, FromNow()) && wire::ReceiveFrame(m_socket, reply, FromNow()))
        return true;
    StopLocked();
    return false;
}

bool HelperProcess::Alive() {
    // One that is busy reading its first report is not to be waited for here.
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock) return true;
    if (m_stopped) return false;
    if (!m_ready) return true;  // its first report is still to be read
    pollfd watched{m_socket, POLLIN, 0};
    if (::poll(&watched, 1, 0) == 0) return true;
    StopLocked();
    return false;
}

}  // namespace auth
