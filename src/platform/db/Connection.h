#pragma once
// Internal to platform/db: one SQLite connection and its statements. Nothing outside this folder
// includes this header, so SQLite stays behind the layer.
//
// Threading: a connection belongs to the thread that opened it. Connection::ForAlias hands every
// dataset of one thread the same connection for an alias while any of them holds it; the last
// holder to let go closes it. Other threads get connections of their own.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/HeldFiles.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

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
    // Runs statements that return no rows (UTF-8 text).
    void Exec(const char* utf8);
    // The engine's message for the last failure on this connection, as EDatabaseError.
    [[noreturn]] void Fail() const;
    // Changes when this connection or another one has committed a change since the last call
    // that returned the same value.
    uint64_t DataVersion();

private:
    sqlite3* db_ = nullptr;
    // Keeps the program's own file operations away from the file while the engine has it open.
    std::unique_ptr<os::FileHold> hold_;
    sqlite3_stmt* dataVersion_ = nullptr;
};

// A prepared statement that is always reset after use, so no read transaction outlives a call.
class Statement {
public:
    // Prepares one statement; text after it other than blanks and comments is refused.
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
