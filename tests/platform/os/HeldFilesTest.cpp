#include "platform/os/HeldFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/os/Os.h"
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
    struct stat before {};
    ASSERT_EQ(::stat(db.c_str(), &before), 0);

    auto hold = std::make_unique<os::FileHold>(db);
    const std::string names[] = {db, folder.file("link.htm"), folder.path() + "/./velmor.sqlite", db + "-wal",
                                 db + "-shm", db + "-journal"};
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

}  // namespace
