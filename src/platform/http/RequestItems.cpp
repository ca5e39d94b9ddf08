/*
 * Decodes the parts of a request that the request event looks up: percent-encoded text, the
 * name/value pairs of a form body or query string, Basic credentials and the form Content-Type. It
 * also holds the two RequestInfo lookups and the redirect helper. Each lookup scans the stored
 * text or header list from its start and compares names through the codepage's lower-casing, so
 * nothing is decoded until it is asked for.
 */
#include "platform/http/RequestItems.h"

#include <algorithm>

#include "platform/text/Codepage.h"

namespace http {
namespace {

// Returns -1 for a non-hexadecimal character, which UrlDecode takes as "no escape here".
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Standard Base64 alphabet only: "-", "_" and an inner "=" give -1, which makes DecodeBasic fail.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Compares lower-cased copies, so each call builds two strings.
bool SameText(std::string_view a, std::string_view b) { return text::LowerCase(a) == text::LowerCase(b); }

std::string FirstHeader(const NameValues& list, std::string_view name) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return SameText(p.first, name); });
    return it == list.end() ? std::string() : it->second;
}

}  // namespace

std::string UrlDecode(std::string_view s, bool plusIsBlank) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // An escape needs both digits present and valid: "a%zz" gives "azz", because the lone
            // "%" is dropped and the rest is copied as it is.
            if (i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
                // "%41" gives 4*16+1 = 65, the byte "A"; "%00" gives zero and is skipped, so no
                // zero byte reaches the event's strings.
                const char byte = static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
                if (byte != '\0') out += byte;
                i += 2;
            }
        } else if (c == '+' && plusIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool FindParam(std::string_view encoded, std::string_view name, std::string& value) {
    std::string decodedName;
    while (!encoded.empty()) {
        const size_t amp = encoded.find('&');
        const std::string_view pair = encoded.substr(0, amp);
        // Without "&", the rest is the last pair and the loop ends after it.
        encoded = amp == std::string_view::npos ? std::string_view() : encoded.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        decodedName = UrlDecode(pair.substr(0, eq), true);
        // Unequal sizes are rejected before SameText lower-cases both.
        if (decodedName.size() != name.size() || !SameText(decodedName, name)) continue;
        // Both "a" and "a=" count as found, with an empty value.
        value = eq == std::string_view::npos ? std::string() : UrlDecode(pair.substr(eq + 1), true);
        return true;
    }
    return false;
}

bool DecodeBasic(std::string_view base64, std::string& user, std::string& password) {
    base64 = Trim(base64);
    while (!base64.empty() && base64.back() == '=') base64.remove_suffix(1);
    std::string plain;
    unsigned bits = 0;
    int count = 0;
    for (char c : base64) {
        const int v = Base64Value(c);
        if (v < 0) return false;
        // Each character adds 6 bits, and every 8 gathered give one byte. "QQ" gives 16, then
        // 16*64+16 = 1040 with count 12 to 4, so 1040>>4 = 65, the byte "A". The 4 left-over bits
        // are dropped. Only the low bits are ever read, so bits shifted out of the unsigned value
        // do no harm.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            plain += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // Without a colon the whole text is the user and the password is empty.
    const size_t colon = plain.find(':');
    user = plain.substr(0, colon);
    password = colon == std::string::npos ? std::string() : plain.substr(colon + 1);
    return true;
}

bool IsFormContentType(std::string_view contentType) {
    return SameText(Trim(contentType.substr(0, contentType.find(';'))), "application/x-www-form-urlencoded");
}

std::string RequestInfo::Param(std::string_view name) const {
    std::string value;
    // The query string is searched only when the form body lacks the name, so the body's value
    // wins.
    if (!FindParam(FormText, name, value)) FindParam(QueryText, name, value);
    return value;
}

std::string RequestInfo::Header(std::string_view name) const { return FirstHeader(Headers, name); }

void ResponseInfo::Redirect(const std::string& url) {
    ResponseNo = 302;
    Location = url;
}

}  // namespace http
