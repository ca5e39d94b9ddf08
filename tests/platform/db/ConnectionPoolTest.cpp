#include "platform/db/ConnectionPool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "support/CatalogueDb.h"

namespace {

using Reads = db::PooledHold::Reads;

// Holds are made on threads of their own, as the web's workers make them; the test thread keeps the
// thread's own connection for the "other connection" of each case.
class ConnectionPoolTest : public testing::Test {
protected:
    void SetUp() override { db::PooledHold::CloseIdle(); }
    void TearDown() override { db::PooledHold::CloseIdle(); }

    // Runs work inside a hold on another thread.
    template <typename Work>
    auto InHold(Reads reads, Work work) {
        return std::async(std::launch::async, [this, reads, work] {
            db::PooledHold hold(reads);
            return work();
        });
    }
    std::string Count() const {
        db::Query q;
        q.SetDatabaseName(catalogue.Alias());
        q.SQL.Add("SELECT count(*) FROM BALANSE");
        q.Open();
        return q.Fields(0).AsString();
    }
    void AddMovement() const { catalogue.Exec("INSERT INTO BALANSE (BS_code,R_code) VALUES (1,1)"); }
    std::weak_ptr<db::Connection> Borrowed() const { return db::PooledHold::ConnectionFor(catalogue.Alias()); }

    CatalogueDb catalogue;
};

TEST_F(ConnectionPoolTest, ReusedConnectionSeesAnotherConnectionsCommittedMovement) {
    std::weak_ptr<db::Connection> first;
    EXPECT_EQ(InHold(Reads::Snapshot, [&] {
                  first = Borrowed();
                  return Count();
              }).get(),
              "0");
    EXPECT_FALSE(first.expired()) << "kept for the next hold";
    AddMovement();
    std::weak_ptr<db::Connection> second;
    EXPECT_EQ(InHold(Reads::Snapshot, [&] {
                  second = Borrowed();
                  return Count();
              }).get(),
              "1");
    EXPECT_EQ(first.lock(), second.lock()) << "the same connection, reused";
}

// Inside a snapshot hold every read sees the database as at its first read; a live hold sees the newest.
TEST_F(ConnectionPoolTest, SnapshotHoldReadsOneSnapshotWhileOthersCommit) {
    for (const Reads reads : {Reads::Snapshot, Reads::Live}) {
        std::promise<void> firstRead, committed;
        auto counts = InHold(reads, [&] {
            const std::string before = Count();
            firstRead.set_value();
            committed.get_future().wait();
            return before + "/" + Count();
        });
        firstRead.get_future().wait();
        AddMovement();
        committed.set_value();
        const std::string n = Count();
        const std::string old = std::to_string(std::stoi(n) - 1);
        EXPECT_EQ(counts.get(), reads == Reads::Snapshot ? old + "/" + old : old + "/" + n);
    }
}

// A writer in a live hold takes the write lock while a snapshot hold on another thread stays open.
TEST_F(ConnectionPoolTest, LiveHoldWritesBesideAnOpenSnapshot) {
    std::promise<void> snapshotTaken, written;
    auto reader = InHold(Reads::Snapshot, [&] {
        const std::string before = Count();
        snapshotTaken.set_value();
        written.get_future().wait();
        return before + "/" + Count();
    });
    snapshotTaken.get_future().wait();
    InHold(Reads::Live, [&] {
        db::Database database(catalogue.Alias());
        database.StartTransaction();
        AddMovement();
        database.Commit();
        return 0;
    }).get();
    written.set_value();
    EXPECT_EQ(reader.get(), "0/0");
    EXPECT_EQ(Count(), "1");
}

TEST_F(ConnectionPoolTest, ErrorsChangedAliasesAndReplacedFilesGiveAFreshConnection) {
    std::weak_ptr<db::Connection> kept;
    InHold(Reads::Snapshot, [&] {
        kept = Borrowed();
        return 0;
    }).get();
    ASSERT_FALSE(kept.expired());

    // An exception through the hold: the connection is not kept.
    EXPECT_THROW(InHold(Reads::Snapshot, [&]() -> int {
                     kept = Borrowed();
                     throw std::runtime_error("page failed");
                 }).get(),
                 std::runtime_error);
    EXPECT_TRUE(kept.expired());

    // A second database holding one movement.
    const std::string aliases = catalogue.Folder().file("velmor.aliases");
    const std::string path = catalogue.Folder().file("catalogue.sqlite");
    const std::string other = catalogue.Folder().file("other.sqlite");
    std::filesystem::copy_file(VELMOR_BINARY_DIR "/velmor-schema.sqlite", other);
    os::WriteFileAtomic(aliases, "TEST=catalogue.sqlite\nOTHER=other.sqlite\n");
    {
        db::Query q;
        q.SetDatabaseName("OTHER");
        q.SQL.Add("INSERT INTO BALANSE (BS_code,R_code) VALUES (1,1)");
        q.ExecSQL();
    }
    EXPECT_EQ(InHold(Reads::Snapshot, [&] { return Count(); }).get(), "0");

    // The alias names the other file now.
    os::WriteFileAtomic(aliases, "TEST=other.sqlite\n");
    EXPECT_EQ(InHold(Reads::Snapshot, [&] { return Count(); }).get(), "1");
    os::WriteFileAtomic(aliases, "TEST=catalogue.sqlite\n");
    EXPECT_EQ(InHold(Reads::Snapshot, [&] { return Count(); }).get(), "0");

    // The file under the alias's name is replaced (the old one moved aside with its journal files)
    // while a connection to it is kept.
    for (const char* suffix : {"", "-wal", "-shm"})
        if (std::filesystem::exists(path + suffix))
            std::filesystem::rename(path + suffix, catalogue.Folder().file("aside.sqlite") + suffix);
    std::filesystem::rename(other, path);
    EXPECT_EQ(InHold(Reads::Snapshot, [&] { return Count(); }).get(), "1");
}

}  // namespace
