#pragma once
// File helpers that the modules of platform/os share.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace os::detail {

// Writes everything, resuming after interrupted and partial writes; false (errno set) on failure.
bool WriteAll(int fd, std::string_view data);

// Refuses the names of the database engine's open files: a descriptor of ours, once closed, would
// drop its locks. The file actually opened is checked again by its identity.
bool Refused(const std::string& path);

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

}  // namespace os::detail
