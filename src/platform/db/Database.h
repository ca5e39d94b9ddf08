#pragma once
// A hold on the calling thread's connection for an alias, for work that spans several statements.
//
// Threading: one connection per owner thread. Every dataset and Database of one thread that names
// the same alias shares one connection while any of them holds it; it closes when the last one lets
// go. The windows keep their connection on the main thread; a web request's datasets and Database
// objects use the connection its PooledHold has borrowed (ConnectionPool.h). Every connection runs in WAL mode
// (readers never wait for the writer) with a busy timeout (a writer waits for another writer instead
// of failing).
#include <memory>
#include <string>

namespace db {

class Connection;

class Database {
public:
    // Opens the connection when the thread holds none; EDatabaseError for an unknown alias or a
    // database that cannot be opened.
    explicit Database(const std::string& alias);
    // Rolls back a transaction that was neither committed nor rolled back.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // BEGIN IMMEDIATE: takes the write lock at once (waiting for another writer), so the reads made
    // inside the transaction stay true until it commits.
    void StartTransaction();
    // BEGIN: a read transaction, so that every statement until Commit or Rollback reads the one
    // snapshot taken by the first of them (a report's or a page's queries agree with each other).
    void StartRead();
    void Commit();
    void Rollback();
    bool InTransaction() const;

private:
    std::shared_ptr<Connection> connection_;
    bool started_ = false;
};

// One snapshot for the reads of a report or a page, from here to the end of the scope: a read
// transaction, unless the thread's connection is in a transaction already (which then serves).
class ReadSnapshot {
public:
    explicit ReadSnapshot(const std::string& alias);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Database database_;
    bool began_ = false;
};

}  // namespace db
