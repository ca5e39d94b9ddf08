#include "platform/db/IntegerLiterals.h"

#include <charconv>

namespace db {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits, '_', '$' and every byte of a multi-byte character continue an identifier.
bool ContinuesName(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Where the number that starts at `at` (a digit, or a dot before one) ends, read as the engine reads
// it: hexadecimal digits after "0x"; or digits, a fraction and an exponent whose sign belongs to it,
// with any name characters glued on making one token. Only a run of plain digits is an integer, so
// the exponent of "1e-5" never reads as a literal of its own.
size_t NumberEnd(std::string_view s, size_t at) {
    auto digitsFrom = [&](size_t i) {
        while (i < s.size() && IsDigit(s[i])) ++i;
        return i;
    };
    auto ch = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
    if (s[at] == '0' && (ch(at + 1) == 'x' || ch(at + 1) == 'X') && IsHexDigit(ch(at + 2))) {
        size_t i = at + 2;
        while (IsHexDigit(ch(i))) ++i;
        return i;
    }
    size_t i = digitsFrom(at);
    if (ch(i) == '.') i = digitsFrom(i + 1);
    if ((ch(i) == 'e' || ch(i) == 'E') &&
        (IsDigit(ch(i + 1)) || ((ch(i + 1) == '+' || ch(i + 1) == '-') && IsDigit(ch(i + 2)))))
        i = digitsFrom(i + 2);
    while (i < s.size() && ContinuesName(s[i])) ++i;
    return i;
}

// Where the quoted text, identifier or comment that starts at `at` ends; `at` itself when none does.
size_t SkipQuoted(std::string_view s, size_t at) {
    const char c = s[at];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        const char close = c == '[' ? ']' : c;
        for (size_t i = at + 1; i < s.size(); ++i) {
            if (s[i] != close) continue;
            if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                ++i;  // a doubled quote stands for itself
                continue;
            }
            return i + 1;
        }
        return s.size();
    }
    if (s.substr(at, 2) == "--") {
        const size_t end = s.find('\n', at);
        return end == std::string_view::npos ? s.size() : end + 1;
    }
    if (s.substr(at, 2) == "/*") {
        const size_t end = s.find("*/", at + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    return at;
}

bool IsWord(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((word[i] >= 'a' && word[i] <= 'z' ? word[i] - 32 : word[i]) != upper[i]) return false;
    return true;
}

}  // namespace

IntegerLiterals ParameteriseIntegers(std::string_view condition, int firstParameter) {
    IntegerLiterals out;
    const IntegerLiterals whole{std::string(condition), {}};
    size_t i = 0;
    while (i < condition.size()) {
        if (const size_t end = SkipQuoted(condition, i); end != i) {
            out.text.append(condition.substr(i, end - i));
            i = end;
            continue;
        }
        const char c = condition[i];
        if (c == '?' || c == ':' || c == '@' || c == '$' || c == '#') return whole;
        if (ContinuesName(c) && !IsDigit(c)) {
            size_t end = i;
            while (end < condition.size() && ContinuesName(condition[end])) ++end;
            // CAST's type name takes its sizes as literals only.
            const std::string_view word = condition.substr(i, end - i);
            if (IsWord(word, "SELECT") || IsWord(word, "CAST")) return whole;
            out.text.append(condition.substr(i, end - i));
            i = end;
            continue;
        }
        if (IsDigit(c) || (c == '.' && i + 1 < condition.size() && IsDigit(condition[i + 1]))) {
            const size_t end = NumberEnd(condition, i);
            int64_t value = 0;
            const auto parsed = std::from_chars(condition.data() + i, condition.data() + end, value);
            if (parsed.ec == std::errc{} && parsed.ptr == condition.data() + end) {
                out.values.push_back(value);
                out.text += '?' + std::to_string(firstParameter + static_cast<int>(out.values.size()) - 1);
            } else {
                out.text.append(condition.substr(i, end - i));
            }
            i = end;
            continue;
        }
        out.text += c;
        ++i;
    }
    return out;
}

}  // namespace db
