#pragma once
// Internal to platform/db: one SQLite connection and its statements. Nothing outside this folder but
// its tests and the benchmarks includes this header, so SQLite stays behind the layer.
//
// Threading: a connection belongs to the thread that opened it. Connection::ForAlias hands every
// dataset of one thread the same connection for an alias while any of them holds it; the last
// holder to let go closes it. Other threads get connections of their own; while a PooledHold lives on
// a thread, it gets the hold's pooled connection instead, which serves one thread at a time.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/RowWatcher.h"
#include "platform/os/HeldFiles.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Which file a path names now: a database replaced under the same name is another inode. stat()
// opens nothing, so it cannot disturb the engine's locks on the file.
struct FileId {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FileId&) const = default;
};
FileId Identify(const std::string& path);

class Connection {
public:
    // Opens an existing database file (never creates one) in WAL mode with a busy timeout and the
    // program's SQL functions registered.
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The calling thread's connection for an alias, opened when the thread holds none.
    static std::shared_ptr<Connection> ForAlias(const std::string& alias);

    sqlite3* Handle() const { return db_; }
    // The file opened: its identity when the path named the same file before and after the open,
    // otherwise device and inode 0 (the path was replaced meanwhile).
    const FileId& File() const { return file_; }
    // Runs statements that return no rows (UTF-8 text).
    void Exec(const char* utf8);
    // The engine's message for the last failure on this connection, as EDatabaseError.
    [[noreturn]] void Fail() const;
    // Changes when another connection has committed a change since the last call that returned the
    // same value; this connection's own changes reach its watchers instead.
    uint64_t DataVersion();
    // Rows changed by this connection's statements, triggers included, as the engine counts them,
    // and the changes told to watchers: while both grow alike, the watchers have heard of every change.
    int64_t TotalChanges() const;
    uint64_t Told() const { return told_; }
    void Watch(RowWatcher* watcher);
    void Unwatch(RowWatcher* watcher);
    // How many statements this connection has prepared so far; a statement taken from the cache
    // does not count.
    uint64_t Prepared() const { return prepared_; }

private:
    friend class Statement;
    // Prepared statements by their text, most recently used first. A statement in use is never
    // handed out twice; idle ones beyond kCacheSize are finalized, the least recently used first.
    struct Cached {
        std::string sql;
        sqlite3_stmt* stmt;
        bool busy;
    };
    static constexpr size_t kCacheSize = 64;
    sqlite3_stmt* Take(std::string_view utf8);
    void Give(sqlite3_stmt* stmt);
    void Tell(RowWatcher::Change change, const char* table, int64_t rowid);
    void Unknown();

    sqlite3* db_ = nullptr;
    FileId file_;
    // Keeps the program's own file operations away from the file while the engine has it open.
    std::unique_ptr<os::FileHold> hold_;
    sqlite3_stmt* dataVersion_ = nullptr;
    std::list<Cached> cache_;
    uint64_t prepared_ = 0;
    std::vector<RowWatcher*> watchers_;
    uint64_t told_ = 0;
};

// While one lives on a thread, every dataset and Database of that thread that names the alias uses
// the given connection, ahead of a pooled hold's and the thread's own.
class UseConnection {
public:
    UseConnection(const std::string& alias, std::shared_ptr<Connection> connection);
    ~UseConnection();
    UseConnection(const UseConnection&) = delete;
    UseConnection& operator=(const UseConnection&) = delete;

private:
    friend class Connection;
    std::string key_;
    std::shared_ptr<Connection> connection_;
    UseConnection* outer_;
};

// A column of the row a statement stands on, as the engine stores it. Texts and blobs point into
// the engine's memory and stay valid until the statement steps or is reset.
ValueView ReadColumn(sqlite3_stmt* stmt, int column);
// The same copied into a value kept from the last row, whose text buffer is reused.
void ReadColumn(sqlite3_stmt* stmt, int column, Value& into);
// Binds a value in its stored form to a parameter (numbered from 1); the engine keeps a copy.
int BindValue(sqlite3_stmt* stmt, int index, const Value& v);

// A prepared statement, taken from the connection's cache (or prepared and then kept there) and
// reset when it goes back, so no read transaction outlives its use.
class Statement {
public:
    // One statement; text after it other than blanks and comments is refused.
    Statement(Connection& connection, std::string_view utf8);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* Get() const { return stmt_; }
    // True while a row is there; false at the end (the statement is then reset). Throws on failure.
    bool Step();
    void Reset();

private:
    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace db
