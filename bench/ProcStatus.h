#pragma once
// Memory figures of this process as the kernel reports them in /proc/self/status, in KiB.
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// The value of a line such as "VmRSS:" (resident now) or "VmHWM:" (resident at its peak); 0 if absent.
inline long ProcStatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

inline long ResidentKiB() { return ProcStatusKiB("VmRSS:"); }
inline long PeakResidentKiB() { return ProcStatusKiB("VmHWM:"); }

}  // namespace bench
