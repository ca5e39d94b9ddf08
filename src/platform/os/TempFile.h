#pragma once
// A file for something written before its place is known, which no end of the program leaves behind.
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
    // copy must have a name, for the copy too: a process of ours removes that name should the program
    // end meanwhile, whatever ends it. Returns false (errno set) on failure: nothing is left at the path
    // or beside it, an earlier file there stays whole, and this file stays until the object ends.
    bool MoveTo(const std::string& path);

private:
    std::string folder_;  // native
    int fd_ = -1;
    bool linkable_ = false;  // has no name and can take one
};

namespace test {
// From this call on, every file system counts as one without files that have no name (false), or as it
// is (true).
void SetUnnamedFiles(bool offered);
}  // namespace test

}  // namespace os
