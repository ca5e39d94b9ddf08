#include "platform/os/HeldFiles.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/os/Os.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

// The program's own file operations keep away from a database the engine holds, by any name, and
// from its companions; they fail with the reason instead, and touch nothing.
TEST(HeldFiles, FileOperationsRefuseAHeldDatabaseAndItsCompanions) {
    TempFolder folder;
    const std::string db = folder.file("velmor.sqlite");
    ASSERT_TRUE(os::WriteFileAtomic(db, "database"));
    for (const char* companion : {"-wal", "-shm", "-journal"}) ASSERT_TRUE(os::WriteFileAtomic(db + companion, "x"));
    std::filesystem::create_symlink(db, folder.file("link.htm"));
    std::filesystem::create_symlink("velmor.sqlite-shm", folder.file("shm.bmp"));
    std::filesystem::create_symlink(db + "-wal", folder.file("wal.bmp"));
    std::filesystem::create_symlink("velmor.sqlite-journal", folder.file("journal.bmp"));
    std::filesystem::create_hard_link(db + "-shm", folder.file("hard.bmp"));
    struct stat before {};
    ASSERT_EQ(::stat(db.c_str(), &before), 0);

    auto hold = std::make_unique<os::FileHold>(db);
    const std::string names[] = {db,
                                 folder.file("link.htm"),
                                 folder.path() + "/./velmor.sqlite",
                                 db + "-wal",
                                 db + "-shm",
                                 db + "-journal",
                                 folder.file("shm.bmp"),
                                 folder.file("wal.bmp"),
                                 folder.file("journal.bmp"),
                                 folder.file("hard.bmp")};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(os::IsHeldFile(name));
        std::string content;
        os::SetLastError(0);
        EXPECT_FALSE(os::ReadFile(name, content));
        EXPECT_EQ(os::GetLastError(), EBUSY);
        EXPECT_FALSE(os::WriteFileAtomic(name, "report"));
        EXPECT_FALSE(os::ReplaceFile(name, "settings"));
        EXPECT_FALSE(os::AppendLinesToFile(name, "line"));
        EXPECT_FALSE(os::CreateNewFile(name, "new"));
    }
    struct stat after {};
    ASSERT_EQ(::stat(db.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the database was replaced";
    EXPECT_FALSE(os::IsHeldFile(folder.file("velmor.sqlite.htm")));
    EXPECT_FALSE(os::IsHeldFile(folder.file("other-wal")));

    // Holds nest; the last one released frees the file.
    auto second = std::make_unique<os::FileHold>(db);
    hold.reset();
    EXPECT_TRUE(os::IsHeldFile(db));
    second.reset();
    std::string content;
    EXPECT_TRUE(os::ReadFile(db, content));
    EXPECT_EQ(content, "database");
}

void Exec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

// Another program checkpoints the database into its file and cuts its log once told to go on:
// 1 when an open read stops it, 0 when it goes through.
int CheckpointOnceToldFrom(const std::string& path, int go) {
    char byte = 0;
    if (::read(go, &byte, 1) != 1) return 2;
    sqlite3* other = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open(path.c_str(), &other) != SQLITE_OK ||
        sqlite3_prepare_v2(other, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &stmt, nullptr) != SQLITE_OK)
        return 3;
    const int rc = sqlite3_step(stmt);
    const int busy = rc == SQLITE_BUSY || (rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) != 0) ? 1 : 0;
    sqlite3_finalize(stmt);
    sqlite3_close(other);
    return busy;
}

// The engine's read lock lives on its index file. Reading that file through a link to it, and closing
// the descriptor, would drop the lock, and another program could then cut the log under the read.
TEST(HeldFiles, ReadingTheIndexFileThroughALinkIsRefusedAndTheEngineKeepsItsLocks) {
    TempFolder folder;
    const std::string path = folder.file("velmor.sqlite");
    // The other program starts before this one opens the database, so it shares none of its state.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t checkpointer = StartChild([&] { return CheckpointOnceToldFrom(path, go[0]); });
    ASSERT_GT(checkpointer, 0);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const os::FileHold hold(path);
    Exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);");
    Exec(db, "BEGIN; SELECT count(*) FROM t;");  // an open read
    std::filesystem::create_symlink("velmor.sqlite-shm", folder.file("picture.bmp"));

    std::string content;
    os::SetLastError(0);
    EXPECT_FALSE(os::ReadFile(folder.file("picture.bmp"), content));
    EXPECT_EQ(os::GetLastError(), EBUSY);

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    EXPECT_EQ(WaitChild(checkpointer), 1) << "the checkpoint went through under the open read";
    Exec(db, "COMMIT;");
    sqlite3_close(db);
    ::close(go[0]);
    ::close(go[1]);
}

}  // namespace
