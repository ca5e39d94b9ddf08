#include "platform/auth/HelperPool.h"

#include <algorithm>
#include <filesystem>

namespace auth {
namespace {

// The helper lies beside the executable that runs, in the build tree as where the program is installed.
std::string HelperPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / "velmor-ntlm-helper").string();
}

}  // namespace

HelperPool& HelperPool::Instance() {
    // Never destroyed: checks may still run on other threads while the program ends; the helpers end
    // when the program's ends of their sockets close.
    static HelperPool* pool = new HelperPool;
    return *pool;
}

std::shared_ptr<HelperProcess> HelperPool::StartLocked(std::thread::id owner) {
    if (m_path.empty()) m_path = HelperPath();
    std::shared_ptr<HelperProcess> process = HelperProcess::Start(m_path);
    if (process) m_entries.push_back({process, owner, owner == std::thread::id() ? 0 : 1, 0, m_generation});
    return process;
}

std::shared_ptr<HelperProcess> HelperPool::Take() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(m_lock);
    for (;;) {
        for (Entry& e : m_entries)
            if (e.held > 0 && e.owner == self) {
                ++e.held;
                return e.process;
            }
        RetireIdleLocked();
        for (Entry& e : m_entries)
            if (e.held == 0) {
                e.owner = self;
                e.held = 1;
                const std::shared_ptr<HelperProcess> taken = e.process;
                if (++e.checks == ChecksPerHelper - SuccessorLead && m_entries.size() < Most) StartLocked({});
                return taken;
            }
        if (m_entries.size() < Most) {
            std::shared_ptr<HelperProcess> started = StartLocked(self);
            if (started) ++m_entries.back().checks;
            return started;
        }
        m_freed.wait(lock);
    }
}

void HelperPool::Hold(const std::shared_ptr<HelperProcess>& helper) {
    std::lock_guard lock(m_lock);
    for (Entry& e : m_entries)
        if (e.process == helper) ++e.held;
}

void HelperPool::Release(const std::shared_ptr<HelperProcess>& helper) {
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.process == helper; });
        if (it == m_entries.end() || --it->held > 0) return;
        it->owner = {};
        RetireIdleLocked();
    }
    m_freed.notify_one();
}

// Idle helpers that ended, served their checks, belong to an earlier environment or exceed the kept
// number are stopped.
void HelperPool::RetireIdleLocked() {
    size_t idle = 0;
    std::erase_if(m_entries, [&](Entry& e) {
        if (e.held > 0) return false;
        const bool retire = e.checks >= ChecksPerHelper || e.generation != m_generation || !e.process->Alive() ||
                            ++idle > Kept;
        if (retire) e.process->Stop();
        return retire;
    });
}

bool HelperPool::MechanismAvailable() {
    std::shared_ptr<HelperProcess> helper;
    {
        std::lock_guard lock(m_lock);
        if (m_available) return *m_available;
        // Any helper will do, an idle one best: its report is read before its first request anyway.
        RetireIdleLocked();
        for (const Entry& e : m_entries)
            if (!helper || e.held == 0) helper = e.process;
        if (!helper && m_entries.size() < Most) helper = StartLocked({});
    }
    if (!helper) return false;
    const bool available = helper->MechanismAvailable();
    // A helper that failed to report says nothing about the mechanism.
    std::lock_guard lock(m_lock);
    if (helper->Alive()) m_available = available;
    return available;
}

void HelperPool::Restart() {
    std::lock_guard lock(m_lock);
    ++m_generation;
    m_available.reset();
    RetireIdleLocked();
}

}  // namespace auth

