#pragma once
// A connection of its own for a cache of what was read from a database and shared by threads: it
// reads the newest committed data, and tells whether anybody, in this process or another, has
// committed a change since it last read.
//
// Threading: one thread at a time (the cache's lock); any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace db {

class Connection;

class LatestReader {
public:
    // Opens nothing until the first Read.
    explicit LatestReader(std::string alias);
    ~LatestReader();
    LatestReader(const LatestReader&) = delete;
    LatestReader& operator=(const LatestReader&) = delete;

    // True when the alias names the file of the last Read and no change has been committed to it since.
    // EDatabaseError for an alias that is no longer known.
    bool Unchanged();
    // Runs `read` in one read transaction of the newest committed data: meanwhile every dataset and
    // Database of the alias on this thread reads through this connection. Opens the alias's file
    // anew when the alias now names another one (or the file was replaced). EDatabaseError as
    // Connection's.
    void Read(const std::function<void()>& read);

private:
    bool SameFile() const;

    std::string alias_;
    std::shared_ptr<Connection> connection_;
    uint64_t version_ = 0;
    std::string path_;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};

}  // namespace db
