#include "platform/os/Os.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/os/FileIo.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/TempFile.h"
#include "platform/text/Codepage.h"

namespace os {

namespace detail {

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

bool Refused(const std::string& path) {
    if (!IsHeldFile(path)) return false;
    errno = EBUSY;
    return true;
}

}  // namespace detail

using detail::Fd;
using detail::Refused;
using detail::WriteAll;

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

// Closes the file; a close failure counts only when the writes went well.
bool CloseAfter(int fd, bool ok, int& saved) {
    saved = errno;
    if (::close(fd) != 0 && ok) {
        saved = errno;
        return false;
    }
    return ok;
}

// Follows the links that the last part of a name makes, to the name of the file they lead to, which
// need not exist yet. A loop stops after as many steps as the system allows; opening it then fails.
std::string FollowLinks(std::string native) {
    for (int step = 0; step < 40; ++step) {
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(native, ec);
        if (ec) break;
        native = to.is_absolute() ? to.string() : (std::filesystem::path(native).parent_path() / to).string();
    }
    return native;
}

// A descriptor opened by path only reads nothing, never waits on a FIFO and, when closed, leaves the
// database engine's locks alone: the kind and identity of a file are checked through it before the
// file is opened for real.
int OpenPathOnly(const std::string& native) { return ::open(native.c_str(), O_PATH | O_CLOEXEC); }

// Refuses what is no regular file, and the engine's files by identity. False with errno set.
bool MayOpen(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (IsHeldFileId(st.st_dev, st.st_ino)) {
        errno = EBUSY;
        return false;
    }
    return true;
}

// Opens the very file that a path-only descriptor stands for, whatever happened to its name since.
int Reopen(const Fd& pathOnly, int flags) {
    return ::open(("/proc/self/fd/" + std::to_string(pathOnly.get())).c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

// Opens a regular file that the engine does not hold; -1 (errno set) otherwise. `st` describes it.
int OpenRegular(const std::string& native, int flags, struct stat& st) {
    const Fd pathOnly(OpenPathOnly(native));
    if (pathOnly.get() < 0 || ::fstat(pathOnly.get(), &st) != 0 || !MayOpen(st)) return -1;
    return Reopen(pathOnly, flags);
}

bool ReadNative(const std::string& native, std::string& content) {
    struct stat st {};
    Fd fd(OpenRegular(native, O_RDONLY, st));
    if (fd.get() < 0) return false;
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    content = std::move(data);
    return true;
}

// The folder takes no new file: only the file itself can still be written.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM; }

// The last resort where the folder refuses the temporary file: not proof against a crash midway, but
// the content is stored. Room for the new length is reserved before a byte is overwritten, so a full
// disk fails the save with the file as it was; the old bytes are overwritten before the file is cut to
// length, so the file never stands empty.
bool RewriteInPlace(const Fd& existing, off_t oldLength, std::string_view content) {
    Fd fd(Reopen(existing, O_WRONLY));
    if (fd.get() < 0) return false;
    const auto length = static_cast<off_t>(content.size());
    if (length > 0) {
        if (const int error = ::posix_fallocate(fd.get(), 0, length); error != 0) {
            // A reservation broken off may have lengthened the file.
            [[maybe_unused]] const int cut = ::ftruncate(fd.get(), oldLength);
            errno = error;
            return false;
        }
    }
    return WriteAll(fd.get(), content) && ::ftruncate(fd.get(), length) == 0 && ::fsync(fd.get()) == 0 && fd.Close();
}

// ReplaceFile's work while it holds the lock on the target's folder.
bool ReplaceLocked(int folder, const std::string& target, std::string_view content) {
    if (Refused(text::FromUtf8(target))) return false;
    const Fd existing(OpenPathOnly(target));
    const bool exists = existing.get() >= 0;
    if (!exists && errno != ENOENT) return false;
    struct stat old {};
    if (exists) {
        if (::fstat(existing.get(), &old) != 0 || !MayOpen(old)) return false;
        // No write bit at all marks a read-only file, which binds root too.
        if ((old.st_mode & 0222) == 0) {
            errno = EACCES;
            return false;
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }
    // The content goes into a file without a name in the target's folder, so that where the folder
    // takes no new file, that shows before anything is written.
    const std::string folderName = std::filesystem::path(target).parent_path().string();
    TempFile file(folderName.empty() ? "." : folderName);
    if (!file.Created()) return exists && FolderRefuses(errno) ? RewriteInPlace(existing, old.st_size, content) : false;
    if (!file.Write(content)) return false;
    if (!file.MoveOver(target, exists ? &old : nullptr)) return false;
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

void RaiseOpenFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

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
    return !Refused(path) && ReadNative(NativePath(path), content);
}

bool WriteFileAtomic(const std::string& path, std::string_view content) {
    TempFile file;
    return file.Created() && file.Write(content) && file.MoveTo(path);
}

FileLock::FileLock(const std::string& path, Mode mode) {
    const std::string native = NativePath(path);
    for (int attempt = 0;; ++attempt) {
        target_ = FollowLinks(native);
        const std::string folder = std::filesystem::path(target_).parent_path().string();
        folder_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) {
            // A reader changes nothing: it goes on without the lock where the folder cannot be opened.
            taken_ = mode == Shared;
            return;
        }
        // Taken where the file system offers folder locks.
        while (::flock(folder_, mode == Shared ? LOCK_SH : LOCK_EX) != 0 && errno == EINTR) {
        }
        taken_ = true;
        // A link changed while the lock was awaited may lead to another folder now.
        if (attempt == 8 || FollowLinks(native) == target_) return;
        ::close(folder_);
    }
}

FileLock::~FileLock() {
    if (folder_ < 0) return;
    const int saved = errno;
    ::close(folder_);
    errno = saved;
}

bool FileLock::Read(std::string& content) const { return ReadNative(target_, content); }

bool FileLock::Replace(std::string_view content) const { return ReplaceLocked(folder_, target_, content); }

bool ReplaceFile(const std::string& path, std::string_view content) {
    if (Refused(path)) return false;
    const FileLock lock(path, FileLock::Exclusive);
    return lock.Taken() && lock.Replace(content);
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
    struct stat st {};
    const int fd = OpenRegular(NativePath(path), O_RDWR | O_APPEND, st);
    if (fd < 0) return false;
    bool ok = true;
    std::string chunk;
    if (st.st_size > 0) {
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
