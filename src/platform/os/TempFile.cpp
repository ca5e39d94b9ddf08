#include "platform/os/TempFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/os/FileIo.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"

namespace os {
namespace {

using detail::Fd;
using detail::WriteAll;

std::atomic<bool> g_unnamedFiles{true};
std::atomic<void (*)()> g_stepHook{nullptr};

void Step() {
    if (void (*hook)() = g_stepHook.load()) hook();
}

// A unique name beside a file, for a while.
std::string BesideName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// The process's file mode creation mask, read without changing it.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

// What a file takes before it gets its name: permission bits, and the owner and group of a file it
// replaces where there is one.
struct Attributes {
    mode_t mode;
    const struct stat* owner;
};

bool Apply(int fd, const Attributes& attributes) {
    // Owner and group only where allowed; the mode after them, as a change of owner clears set-id bits.
    if (attributes.owner) {
        [[maybe_unused]] const int owned = ::fchown(fd, attributes.owner->st_uid, attributes.owner->st_gid);
    }
    return ::fchmod(fd, attributes.mode) == 0;
}

// A file without a name in the folder, or -1 (errno set): EOPNOTSUPP where the folder's file system
// has no such files.
int OpenUnnamed(const std::string& folder, mode_t mode) {
    if (!g_unnamedFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    // A kernel without such files takes the flag for a folder's.
    if (fd < 0 && errno == EISDIR) errno = EOPNOTSUPP;
    if (fd >= 0) Step();
    return fd;
}

// Removes a name that this process gives a file for a while, should the process end before it is done
// with it, however it ends: a helper process of ours waits on a socket that only this process holds
// and removes the name when the socket closes without a word. The helper leaves the program's session
// and process group and says so before the name may be made, so a signal sent to the program's group
// never ends it with the program. It only does that, waits, removes and ends, as a child of a process
// with threads may.
class NameGuard {
public:
    explicit NameGuard(const std::string& name) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[1]);
            char word = 'r';
            if (::setsid() < 0 || ::send(ends[0], &word, 1, MSG_NOSIGNAL) != 1) ::_exit(1);
            ssize_t n = 0;
            while ((n = ::read(ends[0], &word, 1)) < 0 && errno == EINTR) {
            }
            if (n == 0) ::unlink(name.c_str());
            ::_exit(0);
        }
        const int saved = errno;
        ::close(ends[0]);
        if (pid < 0) {
            ::close(ends[1]);
            errno = saved;
            return;
        }
        socket_ = ends[1];
        pid_ = pid;
        char ready = 0;
        ssize_t n = 0;
        while ((n = ::read(socket_, &ready, 1)) < 0 && errno == EINTR) {
        }
        if (n == 1) {
            armed_ = true;
            Step();
            return;
        }
        const int cause = n == 0 ? ECHILD : errno;
        End();
        errno = cause;
    }
    // Done with the name: the helper leaves it as it stands.
    ~NameGuard() {
        if (socket_ < 0) return;
        const int saved = errno;
        ::send(socket_, "k", 1, MSG_NOSIGNAL);
        End();
        Step();
        errno = saved;
    }
    NameGuard(const NameGuard&) = delete;
    NameGuard& operator=(const NameGuard&) = delete;

    // False (errno set) when no helper could be started.
    bool Armed() const { return armed_; }

private:
    void End() {
        ::close(socket_);
        socket_ = -1;
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    int socket_ = -1;
    pid_t pid_ = -1;
    bool armed_ = false;
};

// A file under a fresh name in the folder, removed as soon as it is open; -1 (errno set) on failure.
int OpenRemoved(const std::string& folder) {
    const std::string name = BesideName(folder + "/velmor");
    const NameGuard guard(name);
    if (!guard.Armed()) return -1;
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    Step();
    ::unlink(name.c_str());
    Step();
    return fd;
}

// Copies the whole of one open file to the end of another and flushes it; false (errno set) on failure.
bool CopyAll(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return ::fsync(to) == 0;
        if (!WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(n)))) return false;
        Step();
        at += n;
    }
}

bool LinkTo(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    Step();
    return true;
}

// Renames the file just written under a name beside the target over it; the name goes on failure.
bool RenameOver(const std::string& beside, const std::string& target) {
    if (::rename(beside.c_str(), target.c_str()) == 0) {
        Step();
        return true;
    }
    const int saved = errno;
    ::unlink(beside.c_str());
    errno = saved;
    return false;
}

// Gives a file without a name the target's name, replacing a file there. A name cannot be linked over
// another, so a file already there is replaced through a name beside it, guarded while it stands.
bool Place(int fd, const std::string& target) {
    if (LinkTo(fd, target)) return true;
    if (errno != EEXIST) return false;
    const std::string beside = BesideName(target);
    const NameGuard guard(beside);
    return guard.Armed() && LinkTo(fd, beside) && RenameOver(beside, target);
}

// Copies the file onto the target's file system and gives the copy the target's name.
bool CopyTo(int from, const std::string& target, const Attributes& attributes) {
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    const Fd copy(OpenUnnamed(folder.empty() ? "." : folder.string(), attributes.mode));
    if (copy.get() >= 0)
        return Apply(copy.get(), attributes) && CopyAll(from, copy.get()) && Place(copy.get(), target);
    if (errno != EOPNOTSUPP) return false;
    // That file system has no files without a name: the copy is made under a guarded name beside the target.
    const std::string beside = BesideName(target);
    const NameGuard guard(beside);
    if (!guard.Armed()) return false;
    Fd to(::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, attributes.mode));
    if (to.get() < 0) return false;
    Step();
    if (Apply(to.get(), attributes) && CopyAll(from, to.get()) && to.Close()) return RenameOver(beside, target);
    const int saved = errno;
    ::unlink(beside.c_str());
    errno = saved;
    return false;
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

}  // namespace

TempFile::TempFile() : TempFile(TemporaryFolder()) {}

TempFile::TempFile(const std::string& folder) : folder_(folder) {
    fd_ = OpenUnnamed(folder_, 0600);
    linkable_ = fd_ >= 0;
    if (fd_ < 0 && errno == EOPNOTSUPP) fd_ = OpenRemoved(folder_);
}

TempFile::~TempFile() {
    if (fd_ < 0) return;
    const int saved = errno;
    ::close(fd_);
    errno = saved;
}

std::string TempFile::Folder() const { return text::FromUtf8(folder_); }

bool TempFile::Write(std::string_view data) {
    if (!WriteAll(fd_, data)) return false;
    Step();
    return true;
}

bool TempFile::Truncate(off_t length) {
    return ::ftruncate(fd_, length) == 0 && ::lseek(fd_, length, SEEK_SET) == length;
}

bool TempFile::MoveTo(const std::string& path) { return !detail::Refused(path) && MoveOver(NativePath(path), nullptr); }

bool TempFile::MoveOver(const std::string& native, const struct stat* existing) {
    return Move(native, existing ? existing->st_mode & 07777 : 0644 & ~CurrentUmask(), existing);
}

bool TempFile::Move(const std::string& target, mode_t mode, const struct stat* owner) {
    const Attributes attributes{mode, owner};
    if (!Apply(fd_, attributes) || ::fsync(fd_) != 0) return false;
    if (!linkable_ || !Place(fd_, target)) {
        // Linked nowhere: the target lies on another file system, or this file can take no name. A file
        // without a name that was given one and lost it again can take none any more: later moves copy.
        const bool failed = linkable_ && errno != EXDEV;
        linkable_ = false;
        if (failed || !CopyTo(fd_, target, attributes)) return false;
    }
    ::close(fd_);
    fd_ = -1;
    return true;
}

void test::SetUnnamedFiles(bool offered) { g_unnamedFiles = offered; }

void test::SetStepHook(void (*hook)()) { g_stepHook = hook; }

}  // namespace os
