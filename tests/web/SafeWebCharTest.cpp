/*
 * Checks WebInterface::SafeWebChar, given text and a run length n, against a table of inputs with
 * exact outputs, printing the input and n on any mismatch.
 */
#include "web/WebInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(SafeWebCharTest, BreaksRunsAndMapsCharacters) {
    struct Case {
        std::string in;
        int n;
        std::string out;
    };
    // Per the table, a space follows once a run of raw characters without a space reaches n. Bytes
    // that are dropped, such as LF or NUL, still count toward the run. Quotes and backticks become
    // two backticks, tab becomes a space, and non-ASCII bytes pass through unchanged. With "aaa
    // bbbb" and n 3, a space is added after "aaa" and after "bbb", giving "aaa  bbb b".
    const Case cases[] = {
        {"", 16, ""},
        {"    ", 2, "    "},
        {"12345678901234567890", 16, "1234567890123456 7890"},
        {"abcdefghijklmnop", 16, "abcdefghijklmnop "},
        {"ab cd", 2, "ab  cd "},
        {"aaa bbbb", 3, "aaa  bbb b"},
        {"it's", 16, "it``s"},
        {"a\"b`c", 16, "a``b``c"},
        {"abcdefghijklmno'", 16, "abcdefghijklmno`` "},
        // the run is counted on the raw text: a dropped line feed still counts
        {"abc\ndef", 4, "abc def"},
        {"a\r\nb", 16, "a b"},
        {"a\nb\tc", 16, "ab c"},
        {"\x01x\x08y\x0Bz\x0C\x1F"s, 16, "xy\x0Bz\x0C\x1F"},
        {"a\0b"s, 16, "ab"},
        {"Хлорид натрия <b>&amp;", 64, "Хлорид натрия <b>&amp;"},
        {"\xC0\xFF\x80\x98", 16, "\xC0\xFF\x80\x98"},
    };
    for (const Case& c : cases) EXPECT_EQ(WebInterface::SafeWebChar(c.in, c.n), c.out) << '[' << c.in << "] n=" << c.n;
}

}  // namespace
