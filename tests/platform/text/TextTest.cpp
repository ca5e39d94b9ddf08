/*
 * Tests the text helpers: code page to and from UTF-8, case folding, HTML escaping, and dates held
 * as fractional days. They also cover formatting and parsing under the process-wide settings from
 * text::Regional(), the two-digit year window, and quantities held as int64 ten-thousandths (12500
 * is 1,25). Integer and truth parsing, with their exact error messages, and line splitting are
 * tested too. Tests that change text::Regional() or TwoDigitYearMax put the old value back,
 * through RegionalGuard or a saved copy, so later tests see the defaults.
 */
#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "platform/text/YearWindow.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace {

// Regional() returns a reference to shared settings: the guard copies them on construction and
// assigns the copy back when the scope ends.
struct RegionalGuard {
    text::FormatSettings saved = text::Regional();
    ~RegionalGuard() { text::Regional() = saved; }
};

TEST(Codepage, RoundTripsCyrillicThroughUtf8) {
    const std::string cp = "Приход ЁЖ ёж №";  // compiled as Windows-1251
    // This fails if the literal was not stored as single code-page bytes.
    EXPECT_EQ(static_cast<unsigned char>(cp[0]), 0xCF);
    const std::string utf8 = text::ToUtf8(cp);
    // Each Cyrillic letter becomes two UTF-8 bytes and the numero sign three.
    EXPECT_EQ(utf8, "\xD0\x9F\xD1\x80\xD0\xB8\xD1\x85\xD0\xBE\xD0\xB4 \xD0\x81\xD0\x96 \xD1\x91\xD0\xB6 \xE2\x84\x96");
    EXPECT_EQ(text::FromUtf8(utf8), cp);
}

TEST(Codepage, CharacterOutsideTheCodePageBecomesQuestionMark) {
    // Both a character the code page lacks and an invalid byte become a single '?'.
    EXPECT_EQ(text::FromUtf8("a\xE2\x98\x83" "b"), "a?b");  // snowman
    EXPECT_EQ(text::FromUtf8("a\xFF" "b"), "a?b");          // broken UTF-8
}

TEST(Codepage, CaseFoldsCyrillic) {
    // Ё and ё lie outside the code page's run of А to я, so they must fold as well as the run
    // does.
    EXPECT_EQ(text::LowerCase("СЕРНАЯ Кислота Ёж"), "серная кислота ёж");
    EXPECT_EQ(text::UpperCase("серная ёж abc"), "СЕРНАЯ ЁЖ ABC");
}

TEST(Codepage, HtmlEscapesTheFourCharacters) {
    // The apostrophe is left as it is; only <, >, & and " are replaced.
    EXPECT_EQ(text::HtmlEscape("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;'&lt;/a&gt;");
}

TEST(Regional, FormatsDatesAndTimesWithRegionalSettings) {
    RegionalGuard guard;
    const text::TDateTime t = text::EncodeDateTime({2026, 12, 7, 9, 5, 3, 45});
    EXPECT_EQ(text::DateToStr(t), "07.12.2026");
    // TimeToStr pads minutes and seconds to two digits but leaves the hour unpadded.
    EXPECT_EQ(text::TimeToStr(t), "9:05:03");
    text::Regional().TimeSeparator = '-';
    // ':' in a pattern stands for the regional TimeSeparator, so '-' appears in its place; zzz
    // pads 45 ms to 045.
    EXPECT_EQ(text::FormatDateTime("hh:mm:ss.zzz", t), "09-05-03.045");
}

TEST(Regional, DateArithmeticMatchesTheClassLibraryEpoch) {
    // Day 0 is 30 December 1899 and each whole unit is one day, so 1 January 2000 is 36526.
    EXPECT_DOUBLE_EQ(text::EncodeDateTime({1899, 12, 30}), 0.0);
    EXPECT_DOUBLE_EQ(text::EncodeDateTime({2000, 1, 1}), 36526.0);
    // The last millisecond of a leap day must decode without rolling over into 1 March.
    const auto p = text::DecodeDateTime(text::EncodeDateTime({2024, 2, 29, 23, 59, 59, 999}));
    EXPECT_EQ(std::tie(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec),
              std::make_tuple(2024, 2, 29, 23, 59, 59, 999));
}

TEST(Regional, ParsesShortDatesAndRejectsOthers) {
    EXPECT_DOUBLE_EQ(text::StrToDate("17.12.2026"), text::EncodeDateTime({2026, 12, 17}));
    EXPECT_DOUBLE_EQ(text::StrToDate("1.2.26"), text::EncodeDateTime({2026, 2, 1}));
    // The rejected texts are an impossible day, the wrong separator, a missing year, letters and
    // an extra field.
    for (const char* bad : {"", "31.02.2026", "17/12/2026", "17.12", "aa.bb.cccc", "17.12.2026.1"})
        EXPECT_THROW(text::StrToDate(bad), EConvertError) << bad;
}

TEST(Regional, TwoDigitYearsFallInTheRegionalWindow) {
    struct Case {
        int windowEnd, written, year;
    };
    // With a window ending at 2049, two-digit years 00 to 49 land in 2000–2049 and 50 to 99 in
    // 1950–1999. Values with more digits, such as 2027 or 100, stay as written.
    const Case cases[] = {{2049, 27, 2027}, {2049, 49, 2049}, {2049, 50, 1950}, {2049, 0, 2000},
                          {2029, 29, 2029}, {2029, 30, 1930}, {2029, 2027, 2027}, {2029, 100, 100}};
    const int saved = text::TwoDigitYearMax();
    for (const Case& c : cases) {
        // TwoDigitYearMax() is a shared setting; it is restored after the loop.
        text::TwoDigitYearMax() = c.windowEnd;
        EXPECT_EQ(text::ExpandTwoDigitYear(c.written), c.year) << c.written << " up to " << c.windowEnd;
    }
    text::TwoDigitYearMax() = 2029;
    EXPECT_DOUBLE_EQ(text::StrToDate("1.1.35"), text::EncodeDateTime({1935, 1, 1})) << "short dates read it too";
    text::TwoDigitYearMax() = saved;
}

TEST(Regional, IsoFormRoundTrips) {
    const text::TDateTime t = text::EncodeDateTime({2026, 12, 17, 14, 30, 5});
    EXPECT_EQ(text::ToIso(t), "2026-12-17 14:30:05");
    text::TDateTime back = 0;
    // FromIso accepts both the full form and a date alone.
    ASSERT_TRUE(text::FromIso("2026-12-17 14:30:05", back));
    EXPECT_DOUBLE_EQ(back, t);
    ASSERT_TRUE(text::FromIso("2026-12-17", back));
    EXPECT_DOUBLE_EQ(back, text::EncodeDateTime({2026, 12, 17}));
    EXPECT_FALSE(text::FromIso("17.12.2026", back));
    EXPECT_FALSE(text::FromIso("2026-12-17 xx", back));
}

TEST(Regional, TruthValues) {
    // Any integer other than 0 counts as true, and the words are matched without regard to case.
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
    // A leading '$' marks hexadecimal: $1F is 31.
    EXPECT_EQ(text::StrToInt("$1F"), 31);
    // 2147483648 is one past INT32_MAX, so it is refused.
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
    // The default decimal separator is the comma, and trailing zeros are dropped: 30000 prints as
    // "3".
    const struct { int64_t q; const char* comma; const char* dot; } cases[] = {
        {0, "0", "0"}, {30000, "3", "3"}, {12500, "1,25", "1.25"}, {1, "0,0001", "0.0001"},
        {-5000, "-0,5", "-0.5"}, {123456789, "12345,6789", "12345.6789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::QuantToStr(c.q), c.comma);
        EXPECT_EQ(text::QuantToStr(c.q, '.'), c.dot);
        EXPECT_EQ(text::StrToQuant(c.comma), c.q);
    }
    // 2,00005 is 20000.5 ten-thousandths, and the half rounds up to 20001.
    EXPECT_EQ(text::StrToQuant("2,00005"), 20001);  // rounded to four decimals
    EXPECT_THROW(text::StrToQuant("1.5"), EConvertError);  // not the regional separator
    EXPECT_THROW(text::StrToQuant(""), EConvertError);
    // After the shared separator changes, both parsing and printing follow it.
    text::Regional().DecimalSeparator = '.';
    EXPECT_EQ(text::StrToQuant("1.5"), 15000);
    EXPECT_EQ(text::QuantToStr(15000), "1.5");
}

TEST(Regional, StoredNumbersConvertToQuantitiesThroughTheirDecimalValue) {
    // Each stored double is converted through its decimal value, not by multiplying by 10000 in
    // floating point.
    const struct { double stored; int64_t q; } cases[] = {
        {99999999999999.0, 999999999999990000},    // a product in floating point gives ...0016
        {-99999999999155.0, -999999999991550000},  // and -...154,9952
        {0.1 + 0.2, 3000},
        {12.5, 125000},
        {1.03125, 10313},  // halves away from zero
        {-1.03125, -10313},
        {0.00005, 1},
        {0.000049999, 0},
        {922337203685477.5, 9223372036854775000},
        {-922337203685477.5, -9223372036854775000},
        {1e-300, 0},
        // either side of the short cut for numbers below 2e11, and a half that must not take it
        {123.4567, 1234567},
        {-0.0001, -1},
        {0.1, 1000},
        {199999999999.9999, 1999999999999999},
        {-199999999999.9999, -1999999999999999},
        {200000000000.0001, 2000000000000001},
        {100000000000.00015, 1000000000000002},
    };
    for (const auto& c : cases) EXPECT_EQ(text::QuantFromDouble(c.stored), c.q) << c.stored;
    for (double exact : {99999999999999.0, -99999999999155.0, 12.5, 922337203685477.5, 0.0})
        EXPECT_EQ(text::QuantToDouble(text::QuantFromDouble(exact)), exact) << exact;
    EXPECT_EQ(text::QuantToStr(text::QuantFromDouble(99999999999999.0)), "99999999999999");
    // Rounding halves to even: 10312.5 gives 10312, 10313.5 gives 10314, 0.5 gives 0 and -1.5
    // gives -2.
    for (const auto& [stored, even] : {std::pair{1.03125, 10312}, {1.03135, 10314}, {0.00005, 0}, {-0.00015, -2}})
        EXPECT_EQ(text::QuantFromDouble(stored, text::Halves::ToEven), even) << stored;
    // Ten-thousandths back to a double: 123456789 is 12345.6789.
    EXPECT_EQ(text::QuantToDouble(123456789), 12345.6789);
    EXPECT_EQ(text::QuantFromDouble(text::QuantToDouble(INT64_MAX / 1000)), INT64_MAX / 1000);
}

// The conversions' definitions, worked on text: the shortest decimal form of a stored number rounded
// to four places, and the double that the quantity's decimal text reads as.
int64_t ByShortestForm(double v, text::Halves halves) {
    // With chars_format::fixed and no precision, to_chars writes the shortest text that reads back
    // as v. The largest double and the smallest subnormal both fit in 400 characters.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, end);
    const bool negative = s.front() == '-';
    // The sign is removed first, so rounding works on the magnitude and halves move away from zero
    // on both sides.
    if (negative) s.erase(0, 1);
    const size_t point = s.find('.');
    std::string fraction = point == std::string::npos ? "" : s.substr(point + 1);
    // The fraction is padded to at least five digits, so it always has four digits to keep and a
    // fifth to round by.
    fraction.resize(std::max<size_t>(fraction.size(), 5), '0');
    // The whole digits followed by four fraction digits: 12.34565 gives 123456, with "5" left
    // over.
    int64_t q = std::stoll(s.substr(0, point) + fraction.substr(0, 4));
    const std::string rest = fraction.substr(4);
    const bool beyondHalf = rest.find_first_not_of('0', 1) != std::string::npos;
    // A fifth digit of exactly 5 with only zeros after it is a true half. It rounds up when halves
    // go away from zero, or to even when q is odd: 1.03125 gives 10313 or 10312.
    if (rest[0] > '5' || (rest[0] == '5' && (beyondHalf || halves == text::Halves::AwayFromZero || q % 2 == 1))) ++q;
    return negative ? -q : q;
}

double ByDecimalText(int64_t q) {
    const std::string s = text::QuantToStr(q, '.');
    double v = 0;
    // from_chars rounds the decimal text to the nearest double, which is the value QuantToDouble
    // must match.
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

TEST(Regional, QuantityConversionsAgreeWithTheirDecimalForms) {
    std::vector<double> stored = {0.0, -0.0, 0.1, 0.7, -0.7, 1.0 / 3, 2.0 / 3, 0.00005, -0.00005, 0.00015, 0.00025,
                                  1.03125, -1.03125, 1.03135, 2.00005, 12.34565, 1e-300, 5e-324, 4.9999e-5,
                                  66.28371628371628, 33.33333333333333, 199999999999.99995, -199999999999.99995,
                                  100000000000.00015, 123456789.12345, 1e11 + 0.5, 9e14 / 7};
    // Halves of the fifth place, which binary holds only nearly, and their neighbours; quantities; and
    // percentages as the plan computes them.
    for (int64_t k = -30000; k <= 30000; k += 7) {
        for (double base : {(static_cast<double>(k) + 0.5) / 10000, static_cast<double>(k) / 10000,
                            static_cast<double>(k) * 1234567.5 / 10000}) {
            stored.push_back(base);
            stored.push_back(std::nextafter(base, INFINITY));
            stored.push_back(std::nextafter(base, -INFINITY));
        }
    }
    for (int current = 1; current <= 400; current += 3)
        for (int year = 1; year <= 1200; year += 11) stored.push_back(current * 5000.0 * 100 / (year * 5000.0));
    for (double v : stored)
        for (text::Halves halves : {text::Halves::AwayFromZero, text::Halves::ToEven})
            ASSERT_EQ(text::QuantFromDouble(v, halves), ByShortestForm(v, halves))
                << std::setprecision(17) << v << (halves == text::Halves::ToEven ? " to even" : " away from zero");

    // Around 2^53, not every integer is a double, so the decimal text and a naive division can
    // disagree.
    std::vector<int64_t> quants = {0, 1, -1, 5, 125000, -125000, 333333, 99999999999999, (int64_t{1} << 53) - 1,
                                   int64_t{1} << 53, -(int64_t{1} << 53), (int64_t{1} << 53) + 1, INT64_MAX, INT64_MIN + 1};
    for (int64_t k = 1; k < 200000; k += 13) {
        quants.push_back(k);
        quants.push_back(-k * 7919);
        // k is below 200000, so k·1000003² stays near 2e17, well inside int64.
        quants.push_back(k * 1000003 * 1000003);
    }
    for (int64_t q : quants) ASSERT_EQ(text::QuantToDouble(q), ByDecimalText(q)) << q;
}

TEST(Regional, NumbersOutsideTheFixedPointRangeAreConversionErrors) {
    // The int64 range in ten-thousandths ends at 922337203685477.5807; .625 is the nearest double
    // past it.
    for (double bad : {922337203685477.625, -922337203685477.625, 1e15, -1e300, std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(text::QuantFromDouble(bad), EConvertError) << bad;
    }
    try {
        text::QuantFromDouble(1e300);
        FAIL();
    } catch (const EConvertError& e) {
        // The message shows the number in exponent form.
        EXPECT_EQ(e.Message(), "'1e+300' is not a valid currency value");
    }
    // QuantFromWhole multiplies whole units by 10000: 922337203685477 fits, while 922337203685478
    // would pass INT64_MAX.
    EXPECT_EQ(text::QuantFromWhole(-922337203685477), -9223372036854770000);
    for (int64_t bad : {int64_t{922337203685478}, int64_t{-922337203685478}, INT64_MAX, INT64_MIN})
        EXPECT_THROW(text::QuantFromWhole(bad), EConvertError) << bad;
}

TEST(Regional, QuantityTextsConvertExactly) {
    // Texts are converted exactly, not through a double. They may carry an exponent, surrounding
    // blanks, or no digits on one side of the separator.
    const struct { const char* text; int64_t q; } cases[] = {
        {"99999999999999", 999999999999990000},
        {"922337203685477,5807", INT64_MAX},
        {"-922337203685477,5808", INT64_MIN},
        {"12345678901234,56789", 123456789012345679},
        {"0,00005", 1},  // halves away from zero
        {"-0,00005", -1},
        {"0,000049999999999999999999", 0},
        {"1e3", 10000000},
        {"125e-2", 12500},
        {",5", 5000},
        {"5,", 50000},
        {"  7  ", 70000},
    };
    for (const auto& c : cases) EXPECT_EQ(text::StrToQuant(c.text), c.q) << c.text;
    // A long fraction rounds to four places: 0,000…01 gives 0, and 0,999…9 rounds up to 1, which
    // is 10000.
    EXPECT_EQ(text::StrToQuant("0," + std::string(500, '0') + "1"), 0);
    EXPECT_EQ(text::StrToQuant("0," + std::string(500, '9')), 10000);
    // The exponent is applied before rounding, so 1 followed by 400 zeros, times 10^-400, is
    // exactly 1.
    EXPECT_EQ(text::StrToQuant("1" + std::string(400, '0') + "e-400"), 10000);
}

// Texts that once reached unchecked casts and conversions.
TEST(Regional, HostileNumberTextsAreConversionErrors) {
    const std::string longRun(400, '9');
    for (const std::string& bad : {std::string("922337203685477,5808"), std::string("-922337203685477,5809"),
                                   std::string("nan"), std::string("inf"), std::string("-infinity"), std::string("1e20"),
                                   std::string("1e99999999999999999999"), std::string("1e"), std::string("1e+"),
                                   std::string(","), std::string("-"), std::string("+5"), std::string("0x10"),
                                   std::string("1,2,3"), longRun, longRun + ",5"}) {
        try {
            text::StrToQuant(bad);
            FAIL() << bad;
        } catch (const EConvertError& e) {
            // Every refusal uses the same message form. The rejected texts include values out of
            // range, non-numbers, a '+' sign, hexadecimal, several separators and bare signs.
            EXPECT_EQ(e.Message(), "'" + bad + "' is not a valid floating point value");
        }
    }
    // StrToBool accepts only integers and the words, not floating-point spellings.
    for (const char* bad : {"nan", "inf", "-inf", "infinity", "1e999"}) EXPECT_THROW(text::StrToBool(bad), EConvertError) << bad;
    for (const char* bad : {"2147483648", "-2147483649", "99999999999999999999999", "$FFFFFFFFFFFFFFFFF", "--1"})
        EXPECT_THROW(text::StrToInt(bad), EConvertError) << bad;
    // RoundToInt64 rounds halves away from zero. 9.2e18 fits below INT64_MAX (about 9.22e18) but
    // 9.3e18 does not.
    EXPECT_EQ(text::RoundToInt64(-2.5), -3);
    EXPECT_EQ(text::RoundToInt64(9.2e18), int64_t{9200000000000000000});
    for (double bad : {9.3e18, -9.3e18, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(text::RoundToInt64(bad), EConvertError) << bad;
}

TEST(Regional, IsoFormsWithTimeOfDayAndFraction) {
    // The date and time may be joined by 'T' or a space, and seconds are optional. A fraction is
    // cut to milliseconds, not rounded, so .2509 gives 250.
    const struct { const char* iso; text::DateParts p; } cases[] = {
        {"2026-12-17T14:30:05", {2026, 12, 17, 14, 30, 5, 0}},
        {"2026-12-17 14:30", {2026, 12, 17, 14, 30, 0, 0}},
        {"2026-12-17 14:30:05.25", {2026, 12, 17, 14, 30, 5, 250}},
        {"2026-12-17 14:30:05.2509", {2026, 12, 17, 14, 30, 5, 250}},
        {"2026-1-7 9:05:03", {2026, 1, 7, 9, 5, 3, 0}},
        {"2024-02-29 23:59:59.999", {2024, 2, 29, 23, 59, 59, 999}},
    };
    for (const auto& c : cases) {
        text::TDateTime t = 0;
        ASSERT_TRUE(text::FromIso(c.iso, t)) << c.iso;
        EXPECT_DOUBLE_EQ(t, text::EncodeDateTime(c.p)) << c.iso;
    }
}

// Each of these once passed a value through an unchecked cast or accepted a field out of range.
TEST(Regional, HostileIsoTextsAreRefused) {
    // Seconds must be plain digits in range. Each field is range-checked, and blanks, signs or
    // extra text at either end are refused.
    for (const std::string& bad :
         {std::string("2000-01-01 00:00:3e9"), std::string("2000-01-01 00:00:nan"), std::string("2000-01-01 00:00:inf"),
          std::string("2000-01-01 00:00:-inf"), std::string("2000-01-01 00:00:0x1p40"),
          "2000-01-01 00:00:" + std::string(300, '9'), "2000-01-01 00:00:00." + std::string(300, 'x'),
          std::string("2000-01-01 00:00:00."), std::string("2000-01-01 00:00:60"), std::string("2000-01-01 24:00:00"),
          std::string("2000-01-01 23:60:00"), std::string("2000-01-01 -1:00:00"), std::string("2000-01-01 +1:00:00"),
          std::string(" 2000-01-01"), std::string("+2000-01-01"), std::string("2000-01-01 "), std::string("2000-01-01 12"),
          std::string("2000-01-01 12:"), std::string("2000-01-01 12:00:"), std::string("2000-02-30"),
          std::string("20000-01-01"), std::string("2000-01-01x"), std::string("2000-01-01 12:00:00 "),
          std::string("2000-01-01 12:00:00\0", 20), std::string("")}) {
        text::TDateTime t = 0;
        EXPECT_FALSE(text::FromIso(bad, t)) << bad;
    }
}

TEST(Regional, NumbersOutsideTheDateRangeAreConversionErrors) {
    // -693593 is the lowest accepted value and is returned unchanged; 2958466 is one past the last
    // accepted day.
    EXPECT_EQ(text::CheckDateTime(-693593.0), -693593.0);
    EXPECT_EQ(text::DecodeDateTime(2958465.999).year, 9999);
    for (double bad : {-693594.0, 2958466.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(text::CheckDateTime(bad), EConvertError) << bad;
        // DateToStr applies the same range check before formatting.
        EXPECT_THROW(text::DateToStr(bad), EConvertError) << bad;
    }
}

TEST(StringList, SplitsAtEveryLineEndAndJoinsWithCrLf) {
    using V = std::vector<std::string>;
    // Empty text gives no lines.
    EXPECT_EQ(text::SplitLines(""), V{});
    EXPECT_EQ(text::SplitLines("a"), V{"a"});
    // A final line end does not add an empty last line.
    EXPECT_EQ(text::SplitLines("a\r\n"), V{"a"});
    // CR LF, a lone CR and a lone LF each end a line.
    EXPECT_EQ(text::SplitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(text::SplitLines("\r\n\r\n"), (V{"", ""}));
    // LinesText ends every line with CR LF, including the last.
    EXPECT_EQ(text::LinesText({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

}  // namespace
