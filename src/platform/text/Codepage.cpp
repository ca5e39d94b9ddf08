#include "platform/text/Codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace text {
namespace {

// One conversion descriptor per thread and direction: opening one costs far more than a conversion,
// and the database layer converts every text it reads.
class Descriptor {
public:
    Descriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Descriptor() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    iconv_t Get() {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

std::string Convert(std::string_view in, iconv_t cd, char replacement) {
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // Invalid input, or a character the target lacks: skip one character (a whole UTF-8 sequence
        // when it is one) and put the replacement in its place.
        size_t skip = 1;
        if (replacement == '?') {
            const auto lead = static_cast<unsigned char>(*src);
            size_t len = lead >= 0xC0 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF8 ? 4 : 1;
            if (len <= srcLeft) {
                bool sequence = true;
                for (size_t k = 1; k < len; ++k)
                    if ((static_cast<unsigned char>(src[k]) & 0xC0) != 0x80) sequence = false;
                if (sequence) skip = len;
            }
        }
        src += skip;
        srcLeft -= skip;
        if (dstLeft == 0) {
            size_t used = out.size();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        *dst++ = replacement;
        --dstLeft;
    }
    out.resize(out.size() - dstLeft);
    return out;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string ToUtf8(std::string_view cp1251) {
    if (IsAscii(cp1251)) return std::string(cp1251);
    thread_local Descriptor descriptor("UTF-8", "CP1251");
    return Convert(cp1251, descriptor.Get(), '?');
}

std::string FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Descriptor descriptor("CP1251", "UTF-8");
    return Convert(utf8, descriptor.Get(), '?');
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

std::string HtmlEscape(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

}  // namespace text
