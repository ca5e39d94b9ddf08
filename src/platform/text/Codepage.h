#pragma once
// The one place where Windows-1251 text meets Unicode. Everything inside the program is Windows-1251.
#include <string>
#include <string_view>

namespace text {

// Windows-1251 bytes to UTF-8; the one byte without a character (0x98) becomes "?".
std::string ToUtf8(std::string_view cp1251);
// UTF-8 to Windows-1251; a character the code page lacks becomes "?", and so does a malformed
// sequence: its lead byte with the continuation bytes it announces where they are all there, else
// the one byte. Tag characters (U+E0000 to U+E007F) are dropped.
std::string FromUtf8(std::string_view utf8);
// The same appended to out.
void AppendFromUtf8(std::string& out, std::string_view utf8);

// Letter case of Windows-1251 text, Cyrillic included.
std::string LowerCase(std::string_view cp1251);
std::string UpperCase(std::string_view cp1251);

// Character references for &, <, > and ".
std::string HtmlEscape(std::string_view s);
// The same, appended to the text.
void AppendHtmlEscaped(std::string& out, std::string_view s);
// Whether the text holds a character that HtmlEscape replaces.
bool NeedsHtmlEscape(std::string_view s);

}  // namespace text
