#include "platform/text/Codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace text {
namespace {

// The code points of bytes 0x80 to 0xBF; 0 where the code page has no character (0x98). Bytes 0xC0
// to 0xFF are А..я, U+0410 to U+044F, and bytes below 0x80 are ASCII.
constexpr std::array<uint16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

constexpr uint32_t CodePoint(unsigned char c) {
    return c < 0x80 ? c : c >= 0xC0 ? 0x0410u + (c - 0xC0u) : kHighHalf[c - 0x80u];
}

// Each byte's UTF-8 form: its length and up to three bytes. A byte without a character reads as "?".
struct Utf8Form {
    uint8_t length;
    char bytes[3];
};

constexpr std::array<Utf8Form, 256> MakeUtf8Forms() {
    std::array<Utf8Form, 256> forms{};
    for (unsigned b = 0; b < 256; ++b) {
        const uint32_t cp = CodePoint(static_cast<unsigned char>(b));
        Utf8Form& f = forms[b];
        if (b >= 0x80 && cp == 0) {
            f = {1, {'?', 0, 0}};
        } else if (cp < 0x80) {
            f = {1, {static_cast<char>(cp), 0, 0}};
        } else if (cp < 0x800) {
            f = {2, {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F)), 0}};
        } else {
            f = {3, {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))}};
        }
    }
    return forms;
}

constexpr std::array<Utf8Form, 256> kUtf8Forms = MakeUtf8Forms();

// The code page's characters outside ASCII and А..я, by code point, for the way back.
struct Reverse {
    uint16_t codePoint;
    uint8_t byte;
};

constexpr std::array<Reverse, 63> MakeReverse() {
    std::array<Reverse, 63> reverse{};
    size_t n = 0;
    for (unsigned b = 0x80; b < 0xC0; ++b)
        if (kHighHalf[b - 0x80] != 0) reverse[n++] = {kHighHalf[b - 0x80], static_cast<uint8_t>(b)};
    std::sort(reverse.begin(), reverse.end(), [](Reverse a, Reverse b) { return a.codePoint < b.codePoint; });
    return reverse;
}

constexpr std::array<Reverse, 63> kReverse = MakeReverse();

char ByteOf(uint32_t cp) {
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(cp - 0x0410 + 0xC0);
    const auto found = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                                        [](Reverse r, uint32_t value) { return r.codePoint < value; });
    return found != kReverse.end() && found->codePoint == cp ? static_cast<char>(found->byte) : '?';
}

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Reads one well-formed UTF-8 character of two to four bytes at s[i] (no overlong form, no surrogate,
// nothing above U+10FFFF); 0 when there is none.
size_t ReadCharacter(std::string_view s, size_t i, uint32_t& cp) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const size_t left = s.size() - i;
    const unsigned char lead = at(0);
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !Continuation(at(1))) return 0;
        cp = (lead & 0x1Fu) << 6 | (at(1) & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !Continuation(at(1)) || !Continuation(at(2))) return 0;
        cp = (lead & 0x0Fu) << 12 | (at(1) & 0x3Fu) << 6 | (at(2) & 0x3Fu);
        return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !Continuation(at(1)) || !Continuation(at(2)) || !Continuation(at(3))) return 0;
        cp = (lead & 0x07u) << 18 | (at(1) & 0x3Fu) << 12 | (at(2) & 0x3Fu) << 6 | (at(3) & 0x3Fu);
        return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

// How much of a malformed sequence one "?" stands for: the whole of it when its lead byte and the
// continuation bytes that the lead announces are all there, else its first byte.
size_t MalformedLength(std::string_view s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const size_t length = lead >= 0xC0 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF8 ? 4 : 1;
    if (length > s.size() - i) return 1;
    for (size_t k = 1; k < length; ++k)
        if (!Continuation(static_cast<unsigned char>(s[i + k]))) return 1;
    return length;
}

size_t AsciiPrefix(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

std::string ToUtf8(std::string_view cp1251) {
    const size_t ascii = AsciiPrefix(cp1251);
    if (ascii == cp1251.size()) return std::string(cp1251);
    std::string out;
    out.resize(ascii + (cp1251.size() - ascii) * 3);
    char* to = out.data() + ascii;
    std::copy_n(cp1251.data(), ascii, out.data());
    for (size_t i = ascii; i < cp1251.size(); ++i) {
        const Utf8Form& form = kUtf8Forms[static_cast<unsigned char>(cp1251[i])];
        to[0] = form.bytes[0];
        to[1] = form.bytes[1];
        to[2] = form.bytes[2];
        to += form.length;
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

void AppendFromUtf8(std::string& out, std::string_view utf8) {
    const size_t ascii = AsciiPrefix(utf8);
    const size_t at = out.size();
    out.resize(at + utf8.size());  // never longer than its UTF-8 form
    std::copy_n(utf8.data(), ascii, out.data() + at);
    char* to = out.data() + at + ascii;
    for (size_t i = ascii; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
            ++i;
            continue;
        }
        // А..я, most of every text, straight from their two bytes: U+0410..U+043F, then U+0440..U+044F.
        const auto next = static_cast<unsigned char>(i + 1 < utf8.size() ? utf8[i + 1] : 0);
        if ((c == 0xD0 && next >= 0x90 && next <= 0xBF) || (c == 0xD1 && next >= 0x80 && next <= 0x8F)) {
            *to++ = static_cast<char>(c == 0xD0 ? next + 0x30 : next + 0x70);
            i += 2;
            continue;
        }
        uint32_t cp = 0;
        const size_t length = ReadCharacter(utf8, i, cp);
        if (length == 0) {
            *to++ = '?';
            i += MalformedLength(utf8, i);
            continue;
        }
        // Tag characters (U+E0000 to U+E007F) only mark up the text around them: they are dropped.
        if (cp >> 7 != 0xE0000 >> 7) *to++ = ByteOf(cp);
        i += length;
    }
    out.resize(static_cast<size_t>(to - out.data()));
}

std::string FromUtf8(std::string_view utf8) {
    std::string out;
    AppendFromUtf8(out, utf8);
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& ch : r) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        else if (c >= 0xC0 && c <= 0xDF) c = static_cast<unsigned char>(c + 32);
        else if (c == 0xA8) c = 0xB8;                 // Ё
        else if (c == 0xA1 || c == 0xB2) c = static_cast<unsigned char>(c + 1);  // Ў, І
        else if (c == 0xA3) c = 0xBC;                 // Ј
        else if (c == 0xA5) c = 0xB4;                 // Ґ
        else if (c == 0xAA || c == 0xAF || c == 0xBD) c = static_cast<unsigned char>(c + 0x10);  // Є Ї Ѕ
        else if (c == 0x80) c = 0x90;                 // Ђ
        else if (c == 0x81) c = 0x83;                 // Ѓ
        else if (c >= 0x8A && c <= 0x8F && c != 0x8B) c = static_cast<unsigned char>(c + 0x10);  // Љ Њ Ќ Ћ Џ
        ch = static_cast<char>(c);
    }
    return r;
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& ch : r) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        else if (c >= 0xE0) c = static_cast<unsigned char>(c - 32);
        else if (c == 0xB8) c = 0xA8;
        ch = static_cast<char>(c);
    }
    return r;
}

bool NeedsHtmlEscape(std::string_view s) {
    // A plain scan: find_first_of with a set looks the set up once for every character.
    return std::any_of(s.begin(), s.end(), [](char c) { return c == '&' || c == '<' || c == '>' || c == '"'; });
}

void AppendHtmlEscaped(std::string& out, std::string_view s) {
    // Most texts have nothing to escape and go in as they are.
    if (!NeedsHtmlEscape(s)) {
        out += s;
        return;
    }
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

std::string HtmlEscape(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    AppendHtmlEscaped(r, s);
    return r;
}

}  // namespace text
