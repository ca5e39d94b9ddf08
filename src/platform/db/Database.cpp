/*
 * Runs transactions on the thread's shared connection for an alias. started_ marks a transaction
 * this Database began; the destructor rolls back only such a transaction, and only while the
 * connection still has one open. ReadSnapshot starts a read only when the connection is outside a
 * transaction, and commits only what it began.
 */
#include "platform/db/Database.h"

#include <sqlite3.h>

#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace db {

Database::Database(const std::string& alias) : connection_(Connection::ForAlias(alias)) {}

Database::~Database() {
    if (started_ && InTransaction()) {
        try {
            connection_->Exec("ROLLBACK");
        } catch (const EDatabaseError&) {
            // The connection closes the transaction itself when it is closed.
        }
    }
}

void Database::StartTransaction() {
    if (InTransaction()) throw EDatabaseError("A transaction is already active");
    connection_->Exec("BEGIN IMMEDIATE");
    started_ = true;
}

void Database::StartRead() {
    if (InTransaction()) throw EDatabaseError("A transaction is already active");
    connection_->Exec("BEGIN");
    started_ = true;
}

void Database::Commit() {
    // If COMMIT throws, started_ stays true, so the destructor rolls the transaction back.
    connection_->Exec("COMMIT");
    started_ = false;
}

void Database::Rollback() {
    // Cleared before ROLLBACK, so a throwing ROLLBACK is not tried again by the destructor.
    started_ = false;
    if (InTransaction()) connection_->Exec("ROLLBACK");
}

ReadSnapshot::ReadSnapshot(const std::string& alias) : database_(alias) {
    if (!database_.InTransaction()) {
        database_.StartRead();
        began_ = true;
    }
}

ReadSnapshot::~ReadSnapshot() {
    if (!began_) return;
    try {
        database_.Commit();
    } catch (const EDatabaseError&) {
        // A read transaction holds nothing to keep; the Database rolls it back.
    }
}

// Autocommit is 0 while a transaction is open, whichever holder of the shared connection began it.
bool Database::InTransaction() const { return sqlite3_get_autocommit(connection_->Handle()) == 0; }

}  // namespace db
