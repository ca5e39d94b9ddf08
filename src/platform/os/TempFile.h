#pragma once
// A file for something written before its place is known, which no end of the program leaves behind.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace os {

// A file of its own in the system's temporary folder ($TMPDIR, else /tmp), readable and writable by its
// owner only, that has no name there. Where the folder's file system has no files without a name, it
// is made under a name that is removed as soon as it is open.
class TempFile {
public:
    TempFile();
    // The same in the folder given (the system's name, UTF-8), for a file that goes there.
    explicit TempFile(const std::string& folder);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // False (errno set) when the file could not be made.
    bool Created() const { return fd_ >= 0; }
    // The folder it is made in.
    std::string Folder() const;
    // Appends the data; false (errno set) on failure.
    bool Write(std::string_view data);
    // Keeps the first `length` bytes; writing goes on after them. False (errno set) on failure.
    bool Truncate(off_t length);
    // For reading it back (pread, sendfile) while it is open.
    int Descriptor() const { return fd_; }
    // Gives the file the path, replacing a file there, with the mode a newly created file gets. Where the
    // file cannot take a name on the path's file system, a copy is made there first, again without a
    // name where that file system allows. The file takes the path at once where nothing is there;
    // else it takes a unique name beside the path for as long as the rename over it takes, and where a
    // copy must have a name, for the copy too: a process of ours, out of the program's session before
    // any such name is made, removes that name should the program end meanwhile, whatever ends it, its
    // whole process group killed included. Returns false (errno set) on failure: nothing is left at the
    // path or beside it, an earlier file there stays whole, and this file stays until the object ends.
    bool MoveTo(const std::string& path);
    // The same for a path in the system's encoding (UTF-8). Where `existing` describes a file there, the
    // file takes its permission bits and, where the process may set them, its owner and group.
    bool MoveOver(const std::string& native, const struct stat* existing);

private:
    bool Move(const std::string& native, mode_t mode, const struct stat* owner);

    std::string folder_;  // native
    int fd_ = -1;
    bool linkable_ = false;  // has no name and can take one
};

namespace test {
// From this call on, every file system counts as one without files that have no name (false), or as it
// is (true).
void SetUnnamedFiles(bool offered);
// From this call on, every step of making, writing and moving a file that leaves a mark on a file
// system is followed by a call of the hook (none: nullptr). Set while no file is made or moved.
void SetStepHook(void (*hook)());
}  // namespace test

}  // namespace os
