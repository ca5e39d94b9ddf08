#include "platform/os/Os.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/os/HeldFiles.h"
#include "platform/text/Codepage.h"

namespace os {
namespace {

std::mutex g_stateMutex;
std::vector<std::string> g_args;
std::string g_folder;
bool g_hasFixedNow = false;
text::TDateTime g_fixedNow = 0;
std::mutex g_sleepHookMutex;
std::function<void(uint32_t)> g_sleepHook;

std::string ExecutableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string folder = text::FromUtf8(exe.parent_path().string());
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Writes everything, resuming after interrupted and partial writes; false (errno set) on failure.
bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Closes the file; a close failure counts only when the writes went well.
bool CloseAfter(int fd, bool ok, int& saved) {
    saved = errno;
    if (::close(fd) != 0 && ok) {
        saved = errno;
        return false;
    }
    return ok;
}

// Refuses the database engine's open files: a descriptor of ours, once closed, would drop its locks.
bool Refused(const std::string& path) {
    if (!IsHeldFile(path)) return false;
    errno = EBUSY;
    return true;
}

// A descriptor closed on every path; closing keeps errno for the caller.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ < 0) return;
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close counts as a failed write.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The folder takes no new file: only the file itself can still be written.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM; }

// The last resort where the folder refuses the temporary file: not proof against a crash midway, but
// the content is stored. The old bytes are overwritten before the file is cut to length, so the file
// never stands empty and a full disk finds the old blocks still allocated.
bool RewriteInPlace(const std::string& target, std::string_view content) {
    Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    return fd.get() >= 0 && WriteAll(fd.get(), content) &&
           ::ftruncate(fd.get(), static_cast<off_t>(content.size())) == 0 && ::fsync(fd.get()) == 0 && fd.Close();
}

// ReplaceFile's work while it holds the folder's lock.
bool ReplaceUnderFolderLock(int folder, const std::string& target, std::string_view content) {
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists) {
        // No write bit at all marks a read-only file, which binds root too.
        if ((old.st_mode & 0222) == 0) {
            errno = EACCES;
            return false;
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }
    const std::string tmp = target + ".tmp";
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
        return exists && FolderRefuses(errno) ? RewriteInPlace(target, content) : false;
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666));
    if (fd.get() < 0) return exists && FolderRefuses(errno) ? RewriteInPlace(target, content) : false;
    bool ok = true;
    if (exists) {
        // Owner and group only where allowed; the mode after them, as a change of owner clears set-id bits.
        [[maybe_unused]] const int owned = ::fchown(fd.get(), old.st_uid, old.st_gid);
        ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0 && fd.Close() &&
         ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    // The rename reaches the disk with the folder; some file systems cannot flush a folder (EINVAL).
    return ::fsync(folder) == 0 || errno == EINVAL;
}

}  // namespace

void SetArgs(int argc, char** argv) {
    std::lock_guard lock(g_stateMutex);
    g_args.assign(argv, argv + argc);
}

int ParamCount() {
    std::lock_guard lock(g_stateMutex);
    return g_args.empty() ? 0 : static_cast<int>(g_args.size()) - 1;
}

std::string ParamStr(int index) {
    std::lock_guard lock(g_stateMutex);
    if (index < 0 || static_cast<size_t>(index) >= g_args.size()) return {};
    return g_args[static_cast<size_t>(index)];
}

std::string ProgramFolder() {
    std::lock_guard lock(g_stateMutex);
    if (g_folder.empty()) g_folder = ExecutableFolder();
    return g_folder;
}

void SetProgramFolder(const std::string& folder) {
    std::lock_guard lock(g_stateMutex);
    g_folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string NativePath(const std::string& path) { return text::ToUtf8(path); }

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

int GetLastError() { return errno; }
void SetLastError(int code) { errno = code; }

std::string SysErrorMessageIn(const char* localeName, int code) {
    const int saved = errno;
    // The messages category alone answers in Latin transliteration: the character type goes with it.
    constexpr int mask = LC_MESSAGES_MASK | LC_CTYPE_MASK;
    locale_t messages = ::newlocale(mask, localeName, nullptr);
    if (!messages) messages = ::newlocale(mask, "", nullptr);
    if (!messages) messages = ::newlocale(mask, "C.UTF-8", nullptr);
    std::string result = messages ? text::FromUtf8(::strerror_l(code, messages)) : text::FromUtf8(std::strerror(code));
    if (messages) ::freelocale(messages);
    errno = saved;
    return result;
}

std::string SysErrorMessage(int code) { return SysErrorMessageIn("ru_RU.UTF-8", code); }

std::string LastErrorText() { return SysErrorMessage(GetLastError()); }

void ExitProcess(uint32_t code) {
    std::fflush(nullptr);
    std::_Exit(static_cast<int>(code));
}

void Sleep(uint32_t milliseconds) {
    std::function<void(uint32_t)> hook;
    {
        std::lock_guard lock(g_sleepHookMutex);
        hook = g_sleepHook;
    }
    if (hook) {
        hook(milliseconds);
        return;
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

std::function<void(uint32_t)> test::SetSleepHook(std::function<void(uint32_t)> hook) {
    std::lock_guard lock(g_sleepHookMutex);
    std::swap(g_sleepHook, hook);
    return hook;
}

uint64_t QueryPerformanceCounter() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

text::TDateTime Now() {
    {
        std::lock_guard lock(g_stateMutex);
        if (g_hasFixedNow) return g_fixedNow;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    text::DateParts p;
    p.year = local.tm_year + 1900;
    p.month = local.tm_mon + 1;
    p.day = local.tm_mday;
    p.hour = local.tm_hour;
    p.minute = local.tm_min;
    p.second = local.tm_sec;
    p.msec = static_cast<int>(ts.tv_nsec / 1000000);
    return text::EncodeDateTime(p);
}

void SetFixedNow(const text::TDateTime* fixed) {
    std::lock_guard lock(g_stateMutex);
    g_hasFixedNow = fixed != nullptr;
    if (fixed) g_fixedNow = *fixed;
}

bool ReadFile(const std::string& path, std::string& content) {
    if (Refused(path)) return false;
    int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    content = std::move(data);
    return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view content) {
    if (Refused(path)) return false;
    static std::atomic<unsigned> counter{0};
    const std::string target = NativePath(path);
    std::string tmp = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    int saved = 0;
    bool ok = CloseAfter(fd, WriteAll(fd, content) && ::fsync(fd) == 0, saved);
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = saved;
    }
    return ok;
}

bool ReplaceFile(const std::string& path, std::string_view content) {
    if (Refused(path)) return false;
    const std::string target = NativePath(path);
    const std::string folder = std::filesystem::path(target).parent_path().string();
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return false;
    // Taken where the file system offers folder locks; closing the folder releases it.
    while (::flock(dir.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    return ReplaceUnderFolderLock(dir.get(), target, content);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateNewFile(const std::string& path, std::string_view content) {
    if (Refused(path)) return false;
    const std::string target = NativePath(path);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    int saved = 0;
    const bool ok = CloseAfter(fd, WriteAll(fd, content), saved);
    if (!ok) {
        ::unlink(target.c_str());
        errno = saved;
    }
    return ok;
}

bool AppendLinesToFile(const std::string& path, std::string_view lines) {
    if (Refused(path)) return false;
    const int fd = ::open(NativePath(path).c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    std::string chunk;
    if (ok && st.st_size > 0) {
        char last = '\n';
        ok = ::pread(fd, &last, 1, st.st_size - 1) == 1;
        if (last != '\n' && last != '\r') chunk = "\r\n";
    }
    chunk += lines;
    if (ok && !WriteAll(fd, chunk)) {
        ok = false;
        const int cause = errno;
        [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size);
        errno = cause;
    }
    int saved = 0;
    ok = CloseAfter(fd, ok, saved);
    errno = saved;
    return ok;
}

}  // namespace os
