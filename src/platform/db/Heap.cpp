#include "platform/db/Heap.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace db {
namespace {

// The C library's default trim threshold. Setting it also fixes the mapping threshold at its default,
// so a large block stays mapped and goes back when it is freed, instead of the threshold rising after
// the first large free and later large buffers staying in the heap.
constexpr int kTrimThreshold = 128 << 10;
constexpr int kKeptTop = 16 << 20;
// A few arenas serve the web's workers without much waiting on each other, and bound how many
// places hold freed memory.
constexpr int kArenas = 4;
constexpr long kMuchGrowth = 16L << 20;

// Before main, so that the arena bound holds before any thread has made an arena of its own.
const bool g_configured = [] {
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    return true;
}();

std::mutex g_lock;
int g_keepers = 0;  // guarded by g_lock

long ResidentPages() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[128];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    long size = 0;
    long resident = 0;
    return std::sscanf(buf, "%ld %ld", &size, &resident) == 2 ? resident : 0;
}

}  // namespace

KeepHeapTop::KeepHeapTop() {
    std::lock_guard lk(g_lock);
    if (g_keepers++ == 0) mallopt(M_TRIM_THRESHOLD, kKeptTop);
}

KeepHeapTop::~KeepHeapTop() {
    std::lock_guard lk(g_lock);
    if (--g_keepers == 0) mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

TrimAfterGrowth::TrimAfterGrowth() : residentPages_(ResidentPages()) {}

TrimAfterGrowth::~TrimAfterGrowth() {
    if ((ResidentPages() - residentPages_) * sysconf(_SC_PAGESIZE) > kMuchGrowth) malloc_trim(0);
}

}  // namespace db
