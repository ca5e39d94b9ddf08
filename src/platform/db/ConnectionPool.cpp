/*
 * Keeps open connections in a process-wide list guarded by g_lock and lends them to the outermost
 * PooledHold of a thread, which is found through t_hold. ConnectionFor borrows one connection per
 * alias on first use and records it in the hold. The hold's destructor ends any open transaction
 * and returns each connection to the list only when nothing else shares it and no exception is
 * unwinding.
 */
#include "platform/db/ConnectionPool.h"

#include <sqlite3.h>

#include <exception>
#include <mutex>

#include "platform/db/Connection.h"
#include "platform/db/Session.h"
#include "platform/text/Codepage.h"

namespace db {
namespace {

// As many as the web server's workers may use at once: under load, closing the surplus after each
// burst and opening it again stalled requests for seconds.
constexpr size_t KeptPerAlias = 32;

// key is the upper-cased alias; file is the identity seen at borrow time, which is compared with
// the path's identity at the next borrow.
struct Kept {
    std::string key;
    FileId file;
    std::shared_ptr<Connection> connection;
};

std::mutex g_lock;
std::vector<Kept> g_kept;  // guarded by g_lock

thread_local PooledHold* t_hold = nullptr;

}  // namespace

struct PooledHold::Borrowed {
    std::string key;
    FileId file;
    std::shared_ptr<Connection> connection;
};

// The count of uncaught exceptions is recorded so the destructor can tell a normal end from
// unwinding.
PooledHold::PooledHold(Reads reads) : reads_(reads), exceptions_(std::uncaught_exceptions()) {
    if (t_hold) return;
    t_hold = this;
    active_ = true;
    trim_.emplace();
}

PooledHold::~PooledHold() {
    if (!active_) return;
    t_hold = nullptr;
    const bool failed = std::uncaught_exceptions() > exceptions_;
    for (Borrowed& b : borrowed_) {
        // A use count of 1 means only the hold still owns the connection; while a dataset also
        // holds it, it stays out of the pool.
        bool keep = !failed && b.connection.use_count() == 1;
        if (sqlite3_get_autocommit(b.connection->Handle()) == 0) {
            // The snapshot's read transaction ends here; any other transaction left open is a fault.
            const bool own = reads_ == Reads::Snapshot;
            try {
                b.connection->Exec(own ? "COMMIT" : "ROLLBACK");
            } catch (const std::exception&) {
                keep = false;
            }
            // A Live hold never keeps a connection that had a transaction open, and a Snapshot
            // hold does not keep one whose COMMIT left a transaction open.
            if (!own || sqlite3_get_autocommit(b.connection->Handle()) == 0) keep = false;
        }
        if (!keep) continue;
        std::lock_guard lk(g_lock);
        size_t kept = 0;
        // At most KeptPerAlias connections are kept per alias; a surplus connection closes when
        // borrowed_ is destroyed with the hold.
        for (const Kept& k : g_kept) kept += k.key == b.key;
        if (kept < KeptPerAlias) g_kept.push_back({std::move(b.key), std::move(b.file), std::move(b.connection)});
    }
}

std::shared_ptr<Connection> PooledHold::ConnectionFor(const std::string& alias) {
    PooledHold* hold = t_hold;
    if (!hold) return nullptr;
    std::string key = text::UpperCase(alias);
    for (const Borrowed& b : hold->borrowed_)
        if (b.key == key) return b.connection;

    const std::string path = Session::AliasPath(alias);
    FileId file = Identify(path);
    std::shared_ptr<Connection> connection;
    std::vector<std::shared_ptr<Connection>> stale;  // closed outside the lock
    {
        std::lock_guard lk(g_lock);
        for (auto it = g_kept.begin(); it != g_kept.end();) {
            if (it->key != key) {
                ++it;
            } else if (it->file != file) {
                stale.push_back(std::move(it->connection));
                it = g_kept.erase(it);
            } else if (!connection) {
                connection = std::move(it->connection);
                it = g_kept.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!connection) connection = std::make_shared<Connection>(path);
    // BEGIN is deferred, so the snapshot starts with the first read.
    if (hold->reads_ == Reads::Snapshot) connection->Exec("BEGIN");
    hold->borrowed_.push_back({std::move(key), std::move(file), connection});
    return connection;
}

void PooledHold::CloseIdle() {
    std::vector<Kept> closing;
    {
        std::lock_guard lk(g_lock);
        // The kept connections are destroyed when closing leaves scope, after the lock is
        // released.
        closing.swap(g_kept);
    }
}

}  // namespace db
