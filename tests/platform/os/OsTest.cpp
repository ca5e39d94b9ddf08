#include "platform/os/Os.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempFolder.h"

namespace {

TEST(Os, FilesNamedInWindows1251AreUtf8NamesOnDisk) {
    TempFolder folder;
    const std::string name = folder.path() + "/Отчёт за год.htm";  // compiled as Windows-1251
    ASSERT_TRUE(os::WriteFileAtomic(name, "<html>"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder.path() + "/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 \xD0\xB3\xD0\xBE\xD0\xB4.htm")));
    EXPECT_TRUE(os::FileExists(name));
    std::string back;
    ASSERT_TRUE(os::ReadFile(name, back));
    EXPECT_EQ(back, "<html>");
}

TEST(Os, AtomicWriteReplacesWholeOrLeavesTheTargetAlone) {
    TempFolder folder;
    const std::string target = folder.file("velmor.ini");
    ASSERT_TRUE(os::WriteFileAtomic(target, "first"));
    ASSERT_TRUE(os::WriteFileAtomic(target, "second"));
    std::string content;
    ASSERT_TRUE(os::ReadFile(target, content));
    EXPECT_EQ(content, "second");

    // A target the rename cannot replace (a folder that holds a file) fails, whoever runs the test.
    const std::string folderTarget = folder.file("reports");
    std::filesystem::create_directory(folderTarget);
    ASSERT_TRUE(os::WriteFileAtomic(folderTarget + "/kept.htm", "kept"));
    EXPECT_FALSE(os::WriteFileAtomic(folderTarget, "third"));
    EXPECT_NE(os::GetLastError(), 0);
    ASSERT_TRUE(os::ReadFile(folderTarget + "/kept.htm", content));
    EXPECT_EQ(content, "kept");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

TEST(Os, MissingFileReadFailsWithTheSystemsReason) {
    TempFolder folder;
    std::string content = "unchanged";
    EXPECT_FALSE(os::ReadFile(folder.file("missing"), content));
    EXPECT_EQ(os::GetLastError(), ENOENT);
    EXPECT_EQ(content, "unchanged");
    EXPECT_FALSE(os::LastErrorText().empty());
    EXPECT_FALSE(os::FileExists(folder.path())) << "a folder is no file";
}

}  // namespace
