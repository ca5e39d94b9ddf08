#pragma once
// One running NTLM helper process and the program's end of its socket. A helper that fails a
// request in any way (it ends, garbles a reply or misses the deadline) is killed at once; every later
// request to it fails.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace auth {

class HelperProcess {
public:
    // How long a helper may take over one request before it counts as hung.
    static constexpr std::chrono::seconds Deadline{5};

    // Starts the executable; null when it cannot be started.
    static std::shared_ptr<HelperProcess> Start(const std::string& path);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Sends one request and takes its reply; false when the helper failed it (and is now gone).
    bool Exchange(const std::string& request, std::string& reply);
    // Not known to have failed, and nothing unasked for waiting (an ended helper shows a hang-up).
    bool Alive();
    pid_t Pid() const { return m_pid; }
    // Kills the process; it is reaped once it has ended, at this or a later stop of any helper.
    void Stop();

private:
    HelperProcess(pid_t pid, int socket) : m_pid(pid), m_socket(socket) {}
    bool AwaitReady();
    void StopLocked();

    std::mutex m_lock;
    const pid_t m_pid;
    int m_socket;
    bool m_stopped = false;
    bool m_ready = false;
};

}  // namespace auth
