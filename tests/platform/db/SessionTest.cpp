#include "platform/db/Session.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "support/TempFolder.h"

namespace {

TEST(Session, ReadsAliasLinesInFileOrder) {
    TempFolder folder;
    // The file is UTF-8 (with or without a byte order mark); the names reach the program as Windows-1251.
    os::WriteFileAtomic(folder.file("velmor.aliases"),
                        "\xEF\xBB\xBF" + text::ToUtf8("# catalogue databases\r\n"
                        "VELMOR=velmor.sqlite\r\n"
                        "\r\n"
                        "  Archive = /data/archive 2025.sqlite  \r\n"
                        "; a comment\r\n"
                        "no equals sign here\r\n"
                        "=nameless.sqlite\r\n"
                        "empty=\r\n"
                        "velmor=other.sqlite\r\n"
                        "Склад=sub/склад.sqlite\n"));
    const std::vector<std::string> expected{"VELMOR", "Archive", "Склад"};
    EXPECT_EQ(db::Session::GetAliasNames(), expected);
    // A relative path is taken from the program's folder; the first of two equal names counts.
    EXPECT_EQ(db::Session::AliasPath("velmor"), folder.path() + "/velmor.sqlite");
    EXPECT_EQ(db::Session::AliasPath("ARCHIVE"), "/data/archive 2025.sqlite");
    // Paths too reach the program as Windows-1251; the file system sees them in UTF-8 again.
    EXPECT_EQ(db::Session::AliasPath("склад"), folder.path() + "/sub/склад.sqlite");
}

TEST(Session, NoFileMeansNoAliases) {
    TempFolder folder;
    EXPECT_TRUE(db::Session::GetAliasNames().empty());
    try {
        db::Session::AliasPath("VELMOR");
        FAIL() << "an unknown alias was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Unknown database alias: VELMOR");
    }
}

}  // namespace
