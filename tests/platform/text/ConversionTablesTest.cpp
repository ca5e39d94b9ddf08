// The table conversions against the library conversions that they replace: iconv for the code page,
// printf for dates and numbers. The reference implementations live only here.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"

namespace {

// The conversion through iconv: a character that is invalid or missing in the target becomes "?",
// standing for a whole UTF-8 sequence where the lead byte's continuation bytes are all there.
std::string IconvReference(std::string_view in, const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
        EXPECT_NE(errno, E2BIG);
        size_t skip = 1;
        const auto lead = static_cast<unsigned char>(*src);
        const size_t len = lead >= 0xC0 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF8 ? 4 : 1;
        if (len <= srcLeft) {
            bool sequence = true;
            for (size_t k = 1; k < len; ++k)
                if ((static_cast<unsigned char>(src[k]) & 0xC0) != 0x80) sequence = false;
            if (sequence) skip = len;
        }
        src += skip;
        srcLeft -= skip;
        *dst++ = '?';
        --dstLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

std::string ToUtf8Reference(std::string_view s) { return IconvReference(s, "UTF-8", "CP1251"); }
std::string FromUtf8Reference(std::string_view s) { return IconvReference(s, "CP1251", "UTF-8"); }

// Any code point up to 0x1FFFFF in the UTF-8 pattern, surrogates and values past U+10FFFF included.
std::string Encode(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string Hex(std::string_view s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

TEST(CodepageTables, EveryByteConvertsAsIconvDoesAndBack) {
    for (unsigned b = 0; b < 256; ++b) {
        for (const std::string& s : {std::string(1, static_cast<char>(b)), "a" + std::string(1, static_cast<char>(b)) + "b"}) {
            const std::string utf8 = text::ToUtf8(s);
            ASSERT_EQ(utf8, ToUtf8Reference(s)) << "byte " << b;
            // Every byte but the one without a character comes back unchanged.
            if (b != 0x98) {
                EXPECT_EQ(text::FromUtf8(utf8), s) << "byte " << b;
            }
        }
    }
    std::string all;
    for (unsigned b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(text::ToUtf8(all), ToUtf8Reference(all));
    EXPECT_EQ(text::ToUtf8("\x98"), "?");
}

TEST(CodepageTables, EveryCodePointConvertsAsIconvDoes) {
    // In runs of 256 between ASCII letters, so that a run that differs is named by its first code point.
    for (uint32_t first = 0; first < 0x110000; first += 256) {
        std::string run = "x";
        for (uint32_t cp = first; cp < first + 256; ++cp) run += Encode(cp) + "y";
        EXPECT_EQ(text::FromUtf8(run), FromUtf8Reference(run)) << "code points from " << first;
    }
}

TEST(CodepageTables, MalformedSequencesBecomeQuestionMarksAsIconvMakesThem) {
    const struct {
        const char* utf8;
        const char* cp1251;
    } cases[] = {
        {"\xD0", "?"},                    // a lead byte at the end
        {"\xE2\x84", "??"},               // a three-byte character cut short
        {"a\xE2\x84" "b", "a??b"},        // cut short before an ASCII byte: each byte stands alone
        {"\x80\xBF", "??"},               // continuation bytes alone
        {"\xC0\x80", "?"},                // overlong NUL
        {"\xC1\x81" "z", "?z"},           // overlong "A"
        {"\xE0\x80\x80", "?"},            // overlong, three bytes
        {"\xED\xA0\x80", "?"},            // a surrogate
        {"\xF4\x90\x80\x80", "?"},        // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", "?????"},  // a five-byte form: no lead byte
        {"\xFE\xFF", "??"},
        {"\xD0\x9F\xD0", "\xCF?"},        // П, then a lead byte at the end
        {"\xEF\xBB\xBF\xD0\x9F", "?\xCF"},  // a byte order mark is a character the code page lacks
        {"a\xF3\xA0\x80\x81" "b\xF3\xA0\x81\xBF", "ab"},  // tag characters are dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::FromUtf8(c.utf8), c.cp1251) << Hex(c.utf8);
        EXPECT_EQ(text::FromUtf8(c.utf8), FromUtf8Reference(c.utf8)) << Hex(c.utf8);
    }
}

TEST(CodepageTables, RandomTextsConvertAsIconvDoes) {
    std::mt19937 random(20261217);
    // Bytes from every class: ASCII, continuation bytes, lead bytes of each length and bytes that
    // lead nothing, mixed with well-formed Cyrillic and punctuation of the code page.
    const std::vector<std::string> pieces = {"a", " ", "\x80", "\xBF", "\xC2", "\xD0", "\xD1", "\xE2", "\xED", "\xF0",
                                             "\xF4", "\xF5", "\xFF", "\xD0\x9F", "\xD1\x8F", "\xE2\x84\x96", "\xE2\x80\x94",
                                             "\xC2\xA0", "\xF0\x9F\x98\x80", "\xE2\x82\xAC"};
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1), length(0, 12);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int k = 0; k < 20000; ++k) {
        std::string s;
        for (size_t n = length(random); n > 0; --n) s += k % 2 ? pieces[piece(random)] : std::string(1, static_cast<char>(byte(random)));
        ASSERT_EQ(text::FromUtf8(s), FromUtf8Reference(s)) << Hex(s);
        ASSERT_EQ(text::ToUtf8(s), ToUtf8Reference(s)) << Hex(s);
    }
}

// Dates as they were formatted with printf: the reference for the pattern letters.
std::string Pad(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

std::string FormatReference(std::string_view f, text::TDateTime t) {
    const text::DateParts p = text::DecodeDateTime(t);
    std::string out;
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        switch (c) {
            case 'd': out += n >= 2 ? Pad(p.day, 2) : std::to_string(p.day); break;
            case 'M': out += n >= 2 ? Pad(p.month, 2) : std::to_string(p.month); break;
            case 'y': out += n >= 3 ? Pad(p.year, 4) : Pad(p.year % 100, 2); break;
            case 'H':
            case 'h': out += n >= 2 ? Pad(p.hour, 2) : std::to_string(p.hour); break;
            case 'm': out += n >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute); break;
            case 's': out += n >= 2 ? Pad(p.second, 2) : std::to_string(p.second); break;
            case 'z': out += n >= 3 ? Pad(p.msec, 3) : std::to_string(p.msec); break;
            case '/': out.append(n, text::Regional().DateSeparator); break;
            case ':': out.append(n, text::Regional().TimeSeparator); break;
            case '"':
            case '\'': {
                size_t end = f.find(c, i + 1);
                if (end == std::string_view::npos) end = f.size();
                out += f.substr(i + 1, end - i - 1);
                n = end + 1 - i;
                break;
            }
            default: out.append(n, c);
        }
        i += n;
    }
    return out;
}

std::string IsoReference(text::TDateTime t) {
    const text::DateParts p = text::DecodeDateTime(t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    std::string s = buf;
    if (p.msec) {
        std::snprintf(buf, sizeof buf, ".%03d", p.msec);
        s += buf;
    }
    return s;
}

TEST(RegionalTables, DatesOverTheWholeRangeFormatAsWithPrintf) {
    const char* const patterns[] = {"dd.MM.yyyy", "H:mm:ss", "d/M/yy h:m:s.z", "ddd MMM yyyyy HHH mmm sss zzz",
                                    "'dd' \"yy\" dd", "yy-MM-dd"};
    std::vector<text::TDateTime> moments;
    // Every day of 1990 to 2040 at a time of day that moves through the day, and a day in every 97
    // from the first day to the last, with the range's two ends.
    for (text::TDateTime day = text::EncodeDateTime({1990, 1, 1}); day < text::EncodeDateTime({2041, 1, 1}); day += 1)
        moments.push_back(day + static_cast<double>(static_cast<int64_t>(day) * 7919 % 86400000) / 86400000.0);
    for (double day = -693593; day < 2958466; day += 97) moments.push_back(day + 0.5);
    moments.push_back(-693593.0);
    moments.push_back(2958465.999);
    for (const text::TDateTime t : moments) {
        for (const char* pattern : patterns) ASSERT_EQ(text::FormatDateTime(pattern, t), FormatReference(pattern, t)) << t;
        ASSERT_EQ(text::DateToStr(t), FormatReference("dd.MM.yyyy", t)) << t;
        ASSERT_EQ(text::TimeToStr(t), FormatReference("H:mm:ss", t)) << t;
        ASSERT_EQ(text::ToIso(t), IsoReference(t)) << t;
    }
}

TEST(RegionalTables, NumbersOverTheirRangeFormatAsWithPrintf) {
    std::vector<int64_t> values = {0, 1, -1, 9, 10, 9999, 10000, -10000, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    std::mt19937_64 random(17);
    for (int k = 0; k < 20000; ++k) {
        const int64_t v = static_cast<int64_t>(random());
        values.push_back(v);
        values.push_back(v >> (k % 63));
    }
    for (int64_t v = -30000; v <= 30000; ++v) values.push_back(v);
    char buf[48];
    for (const int64_t v : values) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        ASSERT_EQ(text::IntToStr(v), buf);
        // A quantity: the whole ten-thousandths, then up to four places without trailing zeros.
        const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        std::snprintf(buf, sizeof buf, "%s%llu", v < 0 ? "-" : "", static_cast<unsigned long long>(a / 10000));
        std::string expected = buf;
        if (a % 10000 != 0) {
            std::snprintf(buf, sizeof buf, "%04llu", static_cast<unsigned long long>(a % 10000));
            std::string places = buf;
            places.erase(places.find_last_not_of('0') + 1);
            expected += ";" + places;
        }
        ASSERT_EQ(text::QuantToStr(v, ';'), expected);
    }
}

}  // namespace
