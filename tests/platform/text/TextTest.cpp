#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

struct RegionalGuard {
    text::FormatSettings saved = text::Regional();
    ~RegionalGuard() { text::Regional() = saved; }
};

TEST(Codepage, RoundTripsCyrillicThroughUtf8) {
    const std::string cp = "Приход ЁЖ ёж №";  // compiled as Windows-1251
    EXPECT_EQ(static_cast<unsigned char>(cp[0]), 0xCF);
    const std::string utf8 = text::ToUtf8(cp);
    EXPECT_EQ(utf8, "\xD0\x9F\xD1\x80\xD0\xB8\xD1\x85\xD0\xBE\xD0\xB4 \xD0\x81\xD0\x96 \xD1\x91\xD0\xB6 \xE2\x84\x96");
    EXPECT_EQ(text::FromUtf8(utf8), cp);
}

TEST(Codepage, CharacterOutsideTheCodePageBecomesQuestionMark) {
    EXPECT_EQ(text::FromUtf8("a\xE2\x98\x83" "b"), "a?b");  // snowman
    EXPECT_EQ(text::FromUtf8("a\xFF" "b"), "a?b");          // broken UTF-8
}

TEST(Codepage, CaseFoldsCyrillic) {
    EXPECT_EQ(text::LowerCase("СЕРНАЯ Кислота Ёж"), "серная кислота ёж");
    EXPECT_EQ(text::UpperCase("серная ёж abc"), "СЕРНАЯ ЁЖ ABC");
}

TEST(Codepage, HtmlEscapesTheFourCharacters) {
    EXPECT_EQ(text::HtmlEscape("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;'&lt;/a&gt;");
}

TEST(Regional, FormatsDatesAndTimesWithRegionalSettings) {
    RegionalGuard guard;
    const text::TDateTime t = text::EncodeDateTime({2026, 12, 7, 9, 5, 3, 45});
    EXPECT_EQ(text::DateToStr(t), "07.12.2026");
    EXPECT_EQ(text::TimeToStr(t), "9:05:03");
    text::Regional().TimeSeparator = '-';
    EXPECT_EQ(text::FormatDateTime("hh:mm:ss.zzz", t), "09-05-03.045");
}

TEST(Regional, DateArithmeticMatchesTheClassLibraryEpoch) {
    EXPECT_DOUBLE_EQ(text::EncodeDateTime({1899, 12, 30}), 0.0);
    EXPECT_DOUBLE_EQ(text::EncodeDateTime({2000, 1, 1}), 36526.0);
    const auto p = text::DecodeDateTime(text::EncodeDateTime({2024, 2, 29, 23, 59, 59, 999}));
    EXPECT_EQ(std::tie(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec),
              std::make_tuple(2024, 2, 29, 23, 59, 59, 999));
}

TEST(Regional, ParsesShortDatesAndRejectsOthers) {
    EXPECT_DOUBLE_EQ(text::StrToDate("17.12.2026"), text::EncodeDateTime({2026, 12, 17}));
    EXPECT_DOUBLE_EQ(text::StrToDate("1.2.26"), text::EncodeDateTime({2026, 2, 1}));
    for (const char* bad : {"", "31.02.2026", "17/12/2026", "17.12", "aa.bb.cccc", "17.12.2026.1"})
        EXPECT_THROW(text::StrToDate(bad), EConvertError) << bad;
}

TEST(Regional, IsoFormRoundTrips) {
    const text::TDateTime t = text::EncodeDateTime({2026, 12, 17, 14, 30, 5});
    EXPECT_EQ(text::ToIso(t), "2026-12-17 14:30:05");
    text::TDateTime back = 0;
    ASSERT_TRUE(text::FromIso("2026-12-17 14:30:05", back));
    EXPECT_DOUBLE_EQ(back, t);
    ASSERT_TRUE(text::FromIso("2026-12-17", back));
    EXPECT_DOUBLE_EQ(back, text::EncodeDateTime({2026, 12, 17}));
    EXPECT_FALSE(text::FromIso("17.12.2026", back));
    EXPECT_FALSE(text::FromIso("2026-12-17 xx", back));
}

TEST(Regional, TruthValues) {
    for (const char* yes : {"True", "TRUE", "true", "-1", "1", "42"}) EXPECT_TRUE(text::StrToBool(yes)) << yes;
    for (const char* no : {"False", "false", "0"}) EXPECT_FALSE(text::StrToBool(no)) << no;
    for (const char* bad : {"", "yes", "Truee"}) {
        try {
            text::StrToBool(bad);
            FAIL() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid boolean value");
        }
    }
}

TEST(Regional, Integers) {
    EXPECT_EQ(text::StrToInt("31313"), 31313);
    EXPECT_EQ(text::StrToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(text::StrToInt("$1F"), 31);
    for (const char* bad : {"", "2147483648", "12a", "1.5"}) {
        try {
            text::StrToInt(bad);
            FAIL() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid integer value");
        }
    }
}

TEST(Regional, QuantitiesInShortestForm) {
    RegionalGuard guard;
    const struct { int64_t q; const char* comma; const char* dot; } cases[] = {
        {0, "0", "0"}, {30000, "3", "3"}, {12500, "1,25", "1.25"}, {1, "0,0001", "0.0001"},
        {-5000, "-0,5", "-0.5"}, {123456789, "12345,6789", "12345.6789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::QuantToStr(c.q), c.comma);
        EXPECT_EQ(text::QuantToStr(c.q, '.'), c.dot);
        EXPECT_EQ(text::StrToQuant(c.comma), c.q);
    }
    EXPECT_EQ(text::StrToQuant("2,00005"), 20001);  // rounded to four decimals
    EXPECT_THROW(text::StrToQuant("1.5"), EConvertError);  // not the regional separator
    EXPECT_THROW(text::StrToQuant(""), EConvertError);
    text::Regional().DecimalSeparator = '.';
    EXPECT_EQ(text::StrToQuant("1.5"), 15000);
    EXPECT_EQ(text::QuantToStr(15000), "1.5");
}

TEST(StringList, SplitsAtEveryLineEndAndJoinsWithCrLf) {
    using V = std::vector<std::string>;
    EXPECT_EQ(text::SplitLines(""), V{});
    EXPECT_EQ(text::SplitLines("a"), V{"a"});
    EXPECT_EQ(text::SplitLines("a\r\n"), V{"a"});
    EXPECT_EQ(text::SplitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(text::SplitLines("\r\n\r\n"), (V{"", ""}));
    EXPECT_EQ(text::LinesText({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

}  // namespace
