#pragma once
// The NTLM helper processes of the program. A check holds one helper from its first handle to its
// last, so a helper that fails takes one check down with it; a few helpers stay running between
// checks, each replaced after a fixed number of checks and whenever it has ended.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/auth/HelperProcess.h"

namespace auth {

class HelperPool {
public:
    static constexpr size_t Kept = 4;          // running between checks
    static constexpr size_t Most = 16;         // running at once; further checks wait for one
    static constexpr int ChecksPerHelper = 250;  // the mechanism keeps some memory per check
    // A successor starts this many checks before its helper retires, so it has loaded the mechanism
    // (a tenth of a second and more) by the time it is needed.
    static constexpr int SuccessorLead = 25;

    static HelperPool& Instance();

    // The helper of the calling thread's check: the one it holds already, else an idle one, else a
    // new one; null when none can be started. Each Take or Hold is matched by a Release.
    std::shared_ptr<HelperProcess> Take();
    // One more handle on a helper already taken.
    void Hold(const std::shared_ptr<HelperProcess>& helper);
    void Release(const std::shared_ptr<HelperProcess>& helper);

    // Whether the helpers have the mechanism (as the first one to start reported).
    bool MechanismAvailable();
    // Helpers started from now on see the environment as it is now; the running ones end as soon as
    // no check holds them.
    void Restart();

private:
    struct Entry {
        std::shared_ptr<HelperProcess> process;
        std::thread::id owner;
        int held = 0;
        int checks = 0;
        uint64_t generation = 0;
    };

    HelperPool() = default;
    std::shared_ptr<HelperProcess> StartLocked(std::thread::id owner);
    void RetireIdleLocked();

    std::mutex m_lock;
    std::condition_variable m_freed;
    std::vector<Entry> m_entries;
    uint64_t m_generation = 0;
    std::optional<bool> m_available;
    std::string m_path;
};

}  // namespace auth
