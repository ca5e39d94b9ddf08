#pragma once
// Open connections kept for the web's requests (per alias, as many as the server's workers use at once)
// and a request's hold on them.
//
// Threading: while a PooledHold lives on a thread, every dataset and Database of that thread that names
// an alias uses one connection borrowed from the pool for that alias; the hold gives it back when it
// ends, and the next hold, on any thread, may get it. A borrowed connection serves one thread at a
// time. A connection whose alias now names another file, whose file was replaced (another inode), or
// that saw an error while held is closed instead of kept, so the next hold opens a fresh one.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Heap.h"

namespace db {

class Connection;

class PooledHold {
public:
    enum class Reads {
        // Every read of the hold sees one snapshot: a read transaction begins with the first use of
        // the connection and ends with the hold. For requests that only read.
        Snapshot,
        // No transaction of the hold's own, so a writer can take the write lock (BEGIN IMMEDIATE)
        // and read the newest data inside it.
        Live,
    };

    // A hold made while another lives on the thread does nothing; the outer one serves.
    explicit PooledHold(Reads reads);
    ~PooledHold();
    PooledHold(const PooledHold&) = delete;
    PooledHold& operator=(const PooledHold&) = delete;

    // The connection the calling thread's hold has borrowed for the alias, borrowing it on first use;
    // null when no hold lives on the thread. EDatabaseError as Connection's for an unknown alias or a
    // database that cannot be opened.
    static std::shared_ptr<Connection> ConnectionFor(const std::string& alias);

    // Closes every kept connection (the program's end, a test between databases).
    static void CloseIdle();

private:
    struct Borrowed;
    // A request that grew the process much, a large page, leaves its freed memory to the system.
    std::optional<TrimAfterGrowth> trim_;
    Reads reads_;
    bool active_ = false;
    int exceptions_ = 0;
    std::vector<Borrowed> borrowed_;
};

}  // namespace db
