#pragma once
// Files the database engine holds open. Its record locks belong to the process, not to a descriptor:
// closing any other descriptor of such a file drops them all, and other programs then take the
// database for unused. So the program's own file operations refuse these files and their companions.
#include <cstdint>
#include <string>

namespace os {

// Marks a database file as held by the engine for the object's lifetime; holds nest.
class FileHold {
public:
    explicit FileHold(const std::string& path);
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

private:
    bool held_ = false;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};

// True for a held database and its log, index and journal files (by identity, whatever name or link
// reaches them), and for the names of those files beside it, whether they exist or not.
bool IsHeldFile(const std::string& path);
// True when the file with this identity is a held database or one of its log, index and journal
// files as they stand now, whatever name or link reached it.
bool IsHeldFileId(uint64_t device, uint64_t inode);

}  // namespace os
