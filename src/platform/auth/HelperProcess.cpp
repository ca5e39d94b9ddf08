#include "platform/auth/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/auth/HelperWire.h"

extern char** environ;

namespace auth {

struct HelperProcess::Child {
    explicit Child(pid_t id) : pid(id) {}
    const pid_t pid;
    std::mutex lock;
    bool reaped = false;

    void Kill() {
        std::lock_guard hold(lock);
        if (!reaped) ::kill(pid, SIGKILL);
    }
};

namespace {

// The helper's end of the socket becomes its descriptor 3; it gets nothing else of ours, and the
// signal mask and dispositions of a default process whatever the starting thread had. The pid, or -1
// with the reason in `error`.
pid_t Spawn(const std::string& path, int channel, int& error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if ((error = posix_spawn_file_actions_init(&actions)) != 0) return -1;
    if ((error = posix_spawnattr_init(&attributes)) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    error = posix_spawn_file_actions_adddup2(&actions, channel, 3);
    if (!error) error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    if (!error) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
    if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (!error) error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

wire::Deadline FromNow() { return std::chrono::steady_clock::now() + HelperProcess::Deadline; }

// Waits for the helper's end without reaping it, so that its pid stays its own while a kill may still
// name it; then reaps it under the lock that kills take.
void AwaitEnd(const std::shared_ptr<HelperProcess::Child>& child) {
    siginfo_t info{};
    while (::waitid(P_PID, child->pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard hold(child->lock);
    ::waitpid(child->pid, nullptr, 0);
    child->reaped = true;
}

}  // namespace

std::shared_ptr<HelperProcess> HelperProcess::Start(const std::string& path, int& error) {
    error = ENOENT;
    if (path.empty()) return nullptr;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = errno;
        return nullptr;
    }
    const pid_t pid = Spawn(path, ends[1], error);
    ::close(ends[1]);
    if (pid <= 0) {
        ::close(ends[0]);
        return nullptr;
    }
    auto child = std::make_shared<Child>(pid);
    try {
        std::thread(AwaitEnd, child).detach();
    } catch (const std::system_error& failure) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(ends[0]);
        error = failure.code().value();
        return nullptr;
    }
    return std::shared_ptr<HelperProcess>(new HelperProcess(std::move(child), ends[0]));
}

HelperProcess::~HelperProcess() { Stop(); }

void HelperProcess::StopLocked() {
    if (m_stopped) return;
    m_stopped = true;
    m_child->Kill();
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

HelperProcess::Outcome HelperProcess::Exchange(const std::string& request, std::string& reply) {
    std::lock_guard lock(m_lock);
    if (m_stopped) return Outcome::Failed;
    const bool ready = AwaitReady();
    if (ready && wire::SendFrame(m_socket, request, FromNow()) && wire::ReceiveFrame(m_socket, reply, FromNow()))
        return Outcome::Answered;
    StopLocked();
    return ready ? Outcome::Failed : Outcome::NotReady;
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
