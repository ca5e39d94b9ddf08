/*
 * Wraps one SQLite connection: it opens an existing file, picks a connection per thread for an
 * alias, caches prepared statements and reports row changes to watchers. ForAlias looks first at
 * the thread's UseConnection chain, then at a PooledHold, then at the thread's own weak list, and
 * opens a Connection only when none matches. A Statement takes a prepared statement from its
 * connection's cache when it is built and gives it back when destroyed, where it is reset and its
 * bindings cleared. The engine's update and rollback hooks call Tell and Unknown. Statement::Step
 * also calls Unknown after a failed write, a ROLLBACK or a VACUUM.
 */
#include "platform/db/Connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/db/ConnectionPool.h"
#include "platform/db/Heap.h"
#include "platform/db/Session.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"

namespace db {
namespace {

// How long a statement waits for a lock held by another connection before failing as busy, in
// milliseconds (30 s).
constexpr int kBusyTimeoutMs = 30000;

// Lower case of one code point: Latin, Latin-1 and the Cyrillic block.
uint32_t LowerCodePoint(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    // Latin-1 capitals U+00C0..U+00DE move 0x20 up, except U+00D7, which is not a letter; U+00DF
    // is left as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    // These capitals have their small forms 0x50 higher, at U+0450..U+045F.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    // In these ranges each capital sits at an even code point and its small form follows it; in
    // 0x4C1..0x4CE the capitals are the odd ones.
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF)) && c % 2 == 0)
        return c + 1;
    if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 1) return c + 1;
    // The small form of U+04C0 lies outside its pair, at U+04CF.
    if (c == 0x4C0) return 0x4CF;
    return c;
}

// LOWER over UTF-8 that folds Cyrillic letters too; every letter it changes keeps its byte length.
void LowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL argument gives NULL back, not an empty text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its byte count, so the count is that of the UTF-8 form.
    const auto* in = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    // The output has the input's length plus a terminator, because every mapped code point stays
    // in the two-byte range U+0080..U+07FF.
    auto* out = static_cast<unsigned char*>(sqlite3_malloc(n + 1));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // Only ASCII and two-byte sequences are folded. Lead bytes of longer sequences, stray
    // continuation bytes and a two-byte lead at the very end are copied unchanged.
    for (int i = 0; i < n;) {
        const unsigned char b0 = in[i];
        if (b0 < 0x80) {
            out[i] = static_cast<unsigned char>(LowerCodePoint(b0));
            ++i;
        } else if ((b0 & 0xE0) == 0xC0 && i + 1 < n) {
            // Example: U+0410 is D0 90; the code point (0x10 << 6) | 0x10 = 0x410 lowers to 0x430,
            // written back as 0xC0 | 0x10 = D0 and 0x80 | 0x30 = B0.
            const uint32_t lower = LowerCodePoint(((b0 & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu));
            out[i] = static_cast<unsigned char>(0xC0 | (lower >> 6));
            out[i + 1] = static_cast<unsigned char>(0x80 | (lower & 0x3F));
            i += 2;
        } else {
            out[i] = b0;
            ++i;
        }
    }
    out[n] = 0;
    // Passing sqlite3_free hands the buffer to the engine, which frees it when done.
    sqlite3_result_text(ctx, reinterpret_cast<char*>(out), n, sqlite3_free);
}

// A statement that can undo changes the watchers were told of, or move rows without telling them.
bool Unsettles(sqlite3_stmt* stmt) {
    // This is the statement's own text, so leading blanks are skipped before the keyword test; the
    // prefix match also catches ROLLBACK TO.
    const char* sql = sqlite3_sql(stmt);
    while (*sql == ' ' || *sql == '\t' || *sql == '\r' || *sql == '\n') ++sql;
    return sqlite3_strnicmp(sql, "ROLLBACK", 8) == 0 || sqlite3_strnicmp(sql, "VACUUM", 6) == 0;
}

// The thread's innermost UseConnection; each one reaches the use it shadows through outer_.
thread_local UseConnection* t_using = nullptr;

}  // namespace

// When stat fails, as for a missing file, device and inode stay 0, so two such identities of one
// path compare equal.
FileId Identify(const std::string& path) {
    FileId id{path};
    struct stat st {};
    if (::stat(os::NativePath(path).c_str(), &st) == 0) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

// The alias is upper-cased, so ForAlias matches it without regard to case. The new object becomes
// the thread's innermost use and the destructor restores the previous one, so uses must end in
// reverse order of creation, as scoped locals do.
UseConnection::UseConnection(const std::string& alias, std::shared_ptr<Connection> connection)
    : key_(text::UpperCase(alias)), connection_(std::move(connection)), outer_(t_using) {
    t_using = this;
}

UseConnection::~UseConnection() { t_using = outer_; }

Connection::Connection(const std::string& path) : file_(Identify(path)) {
    // READWRITE without CREATE makes a missing file fail here instead of creating an empty
    // database. NOMUTEX leaves serialization to the callers.
    const int rc = sqlite3_open_v2(os::NativePath(path).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still have allocated a handle; that handle carries the detailed
        // message and must be closed. Without a handle, only the result code's text is available.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw EDatabaseError(text::FromUtf8(message) + ": " + path);
    }
    // The identity is taken again after the open. If the path now names another file, the identity
    // keeps device and inode 0.
    if (Identify(path) != file_) file_ = FileId{path};
    hold_ = std::make_unique<os::FileHold>(path);
    // The constructor can still throw past this point, and a throwing constructor runs no
    // destructor, so the catch block closes the handle itself.
    try {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // WAL lets readers go on while one writer commits.
        Exec("PRAGMA journal_mode=WAL");
        // Registering under the name lower gives SQL on this connection the Cyrillic-aware
        // folding; DETERMINISTIC allows its use in indexes.
        if (sqlite3_create_function_v2(db_, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                       nullptr, LowerFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail();
        sqlite3_update_hook(
            db_,
            [](void* self, int op, const char*, const char* table, sqlite3_int64 rowid) {
                // Every operation other than insert and delete is reported as an update.
                const RowWatcher::Change change = op == SQLITE_INSERT   ? RowWatcher::Change::Insert
                                                  : op == SQLITE_DELETE ? RowWatcher::Change::Delete
                                                                        : RowWatcher::Change::Update;
                static_cast<Connection*>(self)->Tell(change, table, rowid);
            },
            this);
        // A rollback undoes rows the watchers may already have heard of, so they are told the rows
        // are unknown.
        sqlite3_rollback_hook(db_, [](void* self) { static_cast<Connection*>(self)->Unknown(); }, this);
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

Connection::~Connection() {
    // Every cached statement, busy or idle, and the data_version query are finalized before the
    // handle closes; finalizing a null statement does nothing.
    for (const Cached& c : cache_) sqlite3_finalize(c.stmt);
    sqlite3_finalize(dataVersion_);
    sqlite3_close(db_);
}

// Lookup order: the thread's UseConnection chain, innermost first, then the pooled hold, then this
// thread's own list.
std::shared_ptr<Connection> Connection::ForAlias(const std::string& alias) {
    if (alias.empty()) throw EDatabaseError("Database name missing");
    const std::string key = text::UpperCase(alias);
    for (const UseConnection* use = t_using; use; use = use->outer_)
        if (use->key_ == key) return use->connection_;
    // The pool receives the alias as given and upper-cases it itself.
    if (auto pooled = PooledHold::ConnectionFor(alias)) return pooled;
    // Weak references mean the list never keeps a connection open, so the last dataset to drop one
    // closes it. Expired entries are pruned while the list is scanned.
    thread_local std::vector<std::pair<std::string, std::weak_ptr<Connection>>> open;
    for (auto it = open.begin(); it != open.end();) {
        if (it->second.expired()) {
            it = open.erase(it);
        } else if (it->first == key) {
            return it->second.lock();
        } else {
            ++it;
        }
    }
    // A connection is opened only when no live entry matches. If AliasPath or the constructor
    // throws, the list stays unchanged.
    auto connection = std::make_shared<Connection>(Session::AliasPath(alias));
    open.emplace_back(key, connection);
    return connection;
}

void Connection::Exec(const char* utf8) {
    char* error = nullptr;
    // sqlite3_exec stops at the first failing statement and reports through error, which must be
    // released with sqlite3_free.
    if (sqlite3_exec(db_, utf8, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw EDatabaseError(text::FromUtf8(message));
    }
}

void Connection::Fail() const { throw EDatabaseError(text::FromUtf8(sqlite3_errmsg(db_))); }

// The query is prepared once, as persistent, and kept until the connection closes.
uint64_t Connection::DataVersion() {
    if (!dataVersion_ && sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                                            &dataVersion_, nullptr) != SQLITE_OK)
        Fail();
    // A failed step resets the statement before throwing, so it can run again on the next call.
    if (sqlite3_step(dataVersion_) != SQLITE_ROW) {
        sqlite3_reset(dataVersion_);
        Fail();
    }
    const auto others = static_cast<uint64_t>(sqlite3_column_int64(dataVersion_, 0));
    sqlite3_reset(dataVersion_);
    return others;
}

int64_t Connection::TotalChanges() const { return sqlite3_total_changes64(db_); }

void Connection::Watch(RowWatcher* watcher) { watchers_.push_back(watcher); }

void Connection::Unwatch(RowWatcher* watcher) { std::erase(watchers_, watcher); }

void Connection::Tell(RowWatcher::Change change, const char* table, int64_t rowid) {
    // Counted once per row change the hook reports, whether or not any watcher listens, so Told
    // can be compared with TotalChanges.
    ++told_;
    for (RowWatcher* watcher : watchers_) watcher->RowChanged(change, table, rowid);
}

void Connection::Unknown() {
    for (RowWatcher* watcher : watchers_) watcher->RowsUnknown();
}

// A cache hit is an idle entry with exactly the same text. A busy entry is skipped, so the same
// text run twice at once gets a second statement, and both stay cached.
sqlite3_stmt* Connection::Take(std::string_view utf8) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->busy || it->sql != utf8) continue;
        it->busy = true;
        // Moving the entry to the front keeps most-recently-used order, which Give relies on when
        // it drops the oldest idle entries.
        cache_.splice(cache_.begin(), cache_, it);
        return it->stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db_, utf8.data(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           &tail) != SQLITE_OK)
        Fail();
    // Blank or comment-only text prepares to no statement without an error.
    if (!stmt) throw EDatabaseError("The statement text is empty");
    const char* end = utf8.data() + utf8.size();
    // The text after the first statement is prepared once to see whether it holds another. Blanks
    // and comments give no statement and SQLITE_OK; anything else is refused.
    if (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        const int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) {
            sqlite3_finalize(stmt);
            throw EDatabaseError("Only one statement can be run at a time");
        }
    }
    ++prepared_;
    // A new statement starts busy, at the front.
    cache_.push_front(Cached{std::string(utf8), stmt, true});
    return stmt;
}

// Reset and cleared before reuse, so the next taker finds no old bindings and no open read.
void Connection::Give(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    size_t idle = 0;
    // Idle entries are counted in most-recently-used order. The first kCacheSize stay and each
    // later idle one is finalized; with 70 idle statements, the oldest 6 go. Busy entries are
    // neither counted nor removed.
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->stmt == stmt) it->busy = false;
        if (!it->busy && ++idle > kCacheSize) {
            sqlite3_finalize(it->stmt);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

ValueView ReadColumn(sqlite3_stmt* stmt, int column) {
    // The column is looked up once; reading its value skips the statement's checks on every call. A
    // connection serves one thread at a time, so the value needs no protection of its own.
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    // Each storage class maps to a Value kind; anything else, NULL included, gives the default
    // view.
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: return ValueView{Value::Int, sqlite3_value_int64(value), 0, {}};
        case SQLITE_FLOAT: return ValueView{Value::Real, 0, sqlite3_value_double(value), {}};
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const auto length = static_cast<size_t>(sqlite3_value_bytes(value));
            // A null text pointer, which the engine returns when out of memory, becomes an empty
            // view.
            return ValueView{Value::Text, 0, 0, text ? std::string_view(text, length) : std::string_view()};
        }
        case SQLITE_BLOB: {
            const auto* blob = static_cast<const char*>(sqlite3_value_blob(value));
            const auto length = static_cast<size_t>(sqlite3_value_bytes(value));
            // A zero-length blob may come back as a null pointer; both cases give an empty view.
            return ValueView{Value::Blob, 0, 0, blob && length ? std::string_view(blob, length) : std::string_view()};
        }
        default: return {};
    }
}

void ReadColumn(sqlite3_stmt* stmt, int column, Value& into) {
    const ValueView v = ReadColumn(stmt, column);
    into.kind = v.kind;
    into.i = v.i;
    into.r = v.r;
    if (v.bytes.empty())
        into.bytes.clear();  // a number: no call into the string's general replace
    else
        into.bytes.assign(v.bytes);
}

// SQLITE_TRANSIENT makes the engine copy the bytes at once, so v may change right after the call.
// The engine's result code is returned, and SQLITE_MISUSE for a kind not listed.
int BindValue(sqlite3_stmt* stmt, int index, const Value& v) {
    switch (v.kind) {
        case Value::Null: return sqlite3_bind_null(stmt, index);
        case Value::Int: return sqlite3_bind_int64(stmt, index, v.i);
        case Value::Real: return sqlite3_bind_double(stmt, index, v.r);
        case Value::Text:
            return sqlite3_bind_text(stmt, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
        case Value::Blob:
            return sqlite3_bind_blob(stmt, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
    }
    return SQLITE_MISUSE;
}

// Take throws before the object exists, so a failed prepare leaves nothing for the destructor to
// give back.
Statement::Statement(Connection& connection, std::string_view utf8)
    : connection_(connection), stmt_(connection.Take(utf8)) {}

Statement::~Statement() { connection_.Give(stmt_); }

bool Statement::Step() {
    int rc;
    // Only writing statements step while a KeepHeapTop lives.
    if (sqlite3_stmt_readonly(stmt_)) {
        rc = sqlite3_step(stmt_);
    } else {
        const KeepHeapTop keep;
        rc = sqlite3_step(stmt_);
    }
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        // The message is copied before the reset, which may replace the connection's error text.
        EDatabaseError error(text::FromUtf8(sqlite3_errmsg(connection_.Handle())));
        sqlite3_reset(stmt_);
        // A failed write undid the rows it had changed.
        if (!sqlite3_stmt_readonly(stmt_)) connection_.Unknown();
        throw error;
    }
    sqlite3_reset(stmt_);
    // A ROLLBACK or VACUUM that finishes also tells watchers their rows are unknown.
    if (Unsettles(stmt_)) connection_.Unknown();
    return false;
}

void Statement::Reset() { sqlite3_reset(stmt_); }

}  // namespace db
