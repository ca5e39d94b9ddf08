#pragma once
// One running NTLM helper process and the program's end of its socket. A helper that fails a
// request in any way (it ends, garbles a reply or misses the deadline) is killed at once; every later
// request to it fails. A helper is reaped as soon as it ends, by a thread that waits for it alone.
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

    enum class Outcome {
        Answered,
        Failed,    // it failed the request
        NotReady,  // it never reported ready: the executable cannot run here
    };

    // Starts the executable; null when it cannot be started, with the reason (an errno value) in `error`.
    static std::shared_ptr<HelperProcess> Start(const std::string& path, int& error);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Sends one request and takes its reply; on failure the helper is gone.
    Outcome Exchange(const std::string& request, std::string& reply);
    // Not known to have failed, and nothing unasked for waiting (an ended helper shows a hang-up).
    bool Alive();
    // Kills the process (its waiter reaps it).
    void Stop();

    struct Child;

private:
    HelperProcess(std::shared_ptr<Child> child, int socket) : m_child(std::move(child)), m_socket(socket) {}
    bool AwaitReady();
    void StopLocked();

    std::mutex m_lock;
    const std::shared_ptr<Child> m_child;
    int m_socket;
    bool m_stopped = false;
    bool m_ready = false;
};

}  // namespace auth
