#pragma once
// The NTLM helper processes of the program. A check holds one helper for its one request, so a helper
// that fails takes one check down with it; a few helpers stay running between checks, each replaced
// after a fixed number of checks and whenever it has ended.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/auth/HelperProcess.h"

namespace auth {

class HelperPool {
public:
    static constexpr size_t Kept = 4;          // running between checks
    static constexpr size_t Most = 16;         // running at once; further checks wait for one
    static constexpr int ChecksPerHelper = 250;  // the mechanism keeps some memory per check
    // A successor starts this many checks before its helper retires, so it has loaded the mechanism
    // (a tenth of a second and more, while a check takes about a millisecond) by the time it is needed.
    static constexpr int SuccessorLead = 125;

    static HelperPool& Instance();

    // A helper for one check: an idle one, else a new one; null when none can be started, with the
    // reason (an errno value) in `error`. Each Take is matched by a Release.
    std::shared_ptr<HelperProcess> Take(int& error);
    void Release(const std::shared_ptr<HelperProcess>& helper);

    // Helpers started from now on see the environment as it is now; the running ones end as soon as
    // no check holds them.
    void Restart();

    // The executable that helpers are started from: beside the running program unless another was set.
    std::string Path();
    // Starts helpers from `path` from now on (empty: beside the running program), as Restart does.
    void SetPath(const std::string& path);

private:
    struct Entry {
        std::shared_ptr<HelperProcess> process;
        bool busy = false;
        int checks = 0;
        uint64_t generation = 0;
    };

    HelperPool() = default;
    std::shared_ptr<HelperProcess> StartLocked(bool busy, int& error);
    void RetireIdleLocked();

    std::mutex m_lock;
    std::condition_variable m_freed;
    std::vector<Entry> m_entries;
    uint64_t m_generation = 0;
    std::string m_path;
};

}  // namespace auth
