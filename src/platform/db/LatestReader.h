#pragma once
// A connection of its own for a cache of what was read from a database and shared by threads: it
// reads the newest committed data, and tells whether anybody, in this process or another, has
// committed a change since it last read, the program's own quiet writes apart (QuietWrite below).
//
// Threading: one thread at a time (the cache's lock); any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace db {

class Connection;
struct QuietRun;

class LatestReader {
public:
    // Opens nothing until the first Read.
    explicit LatestReader(std::string alias);
    ~LatestReader();
    LatestReader(const LatestReader&) = delete;
    LatestReader& operator=(const LatestReader&) = delete;

    // True when the alias names the file of the last Read and every commit to it since was a quiet
    // write. EDatabaseError for an alias that is no longer known.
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
    // The file's quiet writes and the watcher's version of what was read (none: not known).
    std::shared_ptr<QuietRun> run_;
    std::optional<uint64_t> mark_;
};

// A write transaction that the program knows leaves unchanged what the readers above keep (a stock
// movement under the shared item names): a reader that read before it still counts as unchanged after
// it, as long as nothing else was committed.
//
// Threading: on the thread of the transaction.
class QuietWrite {
public:
    // Right after BEGIN IMMEDIATE on the calling thread's connection for the alias, while the write
    // lock holds every other writer off.
    explicit QuietWrite(const std::string& alias) noexcept;
    ~QuietWrite();
    QuietWrite(const QuietWrite&) = delete;
    QuietWrite& operator=(const QuietWrite&) = delete;

    // Right after COMMIT. `rows`: the rows the transaction's statements changed themselves; when the
    // engine changed more (a trigger did), the commit counts as any other. Never throws: a commit it
    // cannot account for counts as any other.
    void Committed(int64_t rows) noexcept;

private:
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<QuietRun> run_;
    uint64_t before_ = 0;  // the watcher's version of the state the transaction began from
    uint64_t own_ = 0;     // the transaction's connection's version of it
    uint64_t told_ = 0;    // rows the connection had changed before
};

}  // namespace db
