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

std::shared_ptr<HelperProcess> HelperPool::StartLocked(bool busy, int& error) {
    if (m_path.empty()) m_path = HelperPath();
    std::shared_ptr<HelperProcess> process = HelperProcess::Start(m_path, error);
    if (process) m_entries.push_back({process, busy, busy ? 1 : 0, m_generation});
    return process;
}

std::shared_ptr<HelperProcess> HelperPool::Take(int& error) {
    std::unique_lock lock(m_lock);
    for (;;) {
        RetireIdleLocked();
        for (Entry& e : m_entries)
            if (!e.busy) {
                e.busy = true;
                const std::shared_ptr<HelperProcess> taken = e.process;
                int successorError = 0;
                if (++e.checks == ChecksPerHelper - SuccessorLead && m_entries.size() < Most)
                    StartLocked(false, successorError);
                return taken;
            }
        if (m_entries.size() < Most) return StartLocked(true, error);
        m_freed.wait(lock);
    }
}

void HelperPool::Release(const std::shared_ptr<HelperProcess>& helper) {
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.process == helper; });
        if (it == m_entries.end()) return;
        it->busy = false;
        RetireIdleLocked();
    }
    m_freed.notify_one();
}

// Idle helpers that ended, served their checks, belong to an earlier environment or exceed the kept
// number are stopped.
void HelperPool::RetireIdleLocked() {
    size_t idle = 0;
    std::erase_if(m_entries, [&](Entry& e) {
        if (e.busy) return false;
        const bool retire = e.checks >= ChecksPerHelper || e.generation != m_generation || !e.process->Alive() ||
                            ++idle > Kept;
        if (retire) e.process->Stop();
        return retire;
    });
}

void HelperPool::Restart() {
    std::lock_guard lock(m_lock);
    ++m_generation;
    RetireIdleLocked();
}

std::string HelperPool::Path() {
    std::lock_guard lock(m_lock);
    if (m_path.empty()) m_path = HelperPath();
    return m_path;
}

void HelperPool::SetPath(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_path = path.empty() ? HelperPath() : path;
    ++m_generation;
    RetireIdleLocked();
}

}  // namespace auth

