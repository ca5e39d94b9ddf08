/*
 * Tests the userlist helpers, which treat a list as text where each entry is a whole line ending
 * in CRLF. Lookups compare exactly. Removal and merging compare without regard to case, including
 * Windows-1251 Cyrillic letters. A last line without CRLF is not an entry for lookups, but adding
 * and removing keep it.
 */
#include "access/UserList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UserList, HoldsOnlyWholeEntriesExactly) {
    struct Case {
        std::string list, name;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"x\r\ny\r\n", "y", true},      {"xy\r\n", "x", false},   {"xy\r\n", "y", false},
        {"X\r\n", "x", false},          {"a\r\nb", "b", false},   {"", "", false},
        {"\xC8\xE2\xE0\xED\r\n", "\xC8\xE2\xE0\xED", true},  // Иван
    };
    for (const Case& c : cases) EXPECT_EQ(userlist::Holds(c.list, c.name), c.holds) << c.list << " / " << c.name;
}

TEST(UserList, AppendsAndRemovesWholeEntries) {
    EXPECT_EQ(userlist::Appended("xy\r\n", "x"), "xy\r\nx\r\n");
    EXPECT_EQ(userlist::Appended("", "x"), "x\r\n");
    // No duplicate check is made, so "x" is added beside "X".
    EXPECT_EQ(userlist::Appended("X\r\n", "x"), "X\r\nx\r\n");
    // A last line without its line break is closed, not lengthened by the new name.
    EXPECT_EQ(userlist::Appended("a\r\nb", "x"), "a\r\nb\r\nx\r\n");

    EXPECT_EQ(userlist::WithoutNoCase("X\r\nx\r\ny\r\n", "x"), "y\r\n");
    EXPECT_EQ(userlist::WithoutNoCase("xy\r\nx\r\n", "x"), "xy\r\n");
    EXPECT_EQ(userlist::WithoutNoCase("\xC8\xC2\xC0\xCD\r\nb\r\n", "\xE8\xE2\xE0\xED"), "b\r\n");  // ИВАН, иван
    // Removing the first line leaves an unterminated last line as it was.
    EXPECT_EQ(userlist::WithoutNoCase("a\r\nb", "a"), "b");
}

TEST(UserList, MergesTheThreeListsWithoutRegardToCaseFirstSpellingWins) {
    using V = std::vector<std::string>;
    EXPECT_EQ(userlist::Merged("x\r\n", "y\r\nX\r\n", "*\r\n"), (V{"x", "y", "*"}));
    // Both copies of a in the first list stay. The second list's A duplicates an earlier entry and
    // is dropped, its second b is dropped, and B is dropped too.
    EXPECT_EQ(userlist::Merged("a\r\na\r\n", "A\r\nb\r\nb\r\n", "B\r\nc\r\n"), (V{"a", "a", "b", "c"}));
    EXPECT_EQ(userlist::Merged("", "", ""), V{});
    // Only the exact capitalised phrase maps to "*"; the lowercase one is kept as typed.
    EXPECT_EQ(userlist::EntryOf("Пользователи домена"), "*");
    EXPECT_EQ(userlist::EntryOf("пользователи домена"), "пользователи домена");
}

}  // namespace
