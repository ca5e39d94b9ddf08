/*
 * Breaks long runs of non-blank characters, then rewrites quotes and control bytes in a second
 * pass.
 */
#include "web/WebInterface.h"

std::string WebInterface::SafeWebChar(const std::string& s, int n) {
    std::string broken;
    broken.reserve(s.size() + s.size() / 8 + 1);
    int run = 0;
    for (const char c : s) {
        broken += c;
        run = c == ' ' ? 0 : run + 1;
        // With n = 3, "abcdef" becomes "abc def ": after each third character in a row, a blank is
        // inserted and the count starts again.
        if (run >= n) {
            broken += ' ';
            run = 0;
        }
    }

    std::string out;
    out.reserve(broken.size());
    for (const char c : broken) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '"' || c == '`')
            out += "``";
        else if (c == '\r' || c == '\t')
            out += ' ';
        else if (c != '\n' && byte > 0x08)
            out += c;
    }
    return out;
}
