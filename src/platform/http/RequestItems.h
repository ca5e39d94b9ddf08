#pragma once
// Decoding of the request items the event reads: the path, form parameters and Basic credentials.
#include <string>
#include <string_view>

#include "platform/http/HttpServer.h"

namespace http {

// "%" with two hexadecimal digits is that byte; a zero byte or a "%" without two digits after it is
// dropped; "+" is a blank when plusIsBlank.
std::string UrlDecode(std::string_view s, bool plusIsBlank);
// Looks name up, without regard to case, among the pairs of "a=1&b=2" (form or query-string encoding)
// and decodes the value of the first that has it; false when none has. Empty pairs are skipped, a pair
// without "=" is a name with an empty value. Nothing but the one name and value is decoded, so a text
// of many pairs costs no memory beyond its own.
bool FindParam(std::string_view encoded, std::string_view name, std::string& value);
// Decodes the Base64 credentials of a Basic header and splits them at the first ":"; false when the
// text is no Base64.
bool DecodeBasic(std::string_view base64, std::string& user, std::string& password);
// True when a Content-Type value names the form encoding (parameters after ";" allowed).
bool IsFormContentType(std::string_view contentType);

}  // namespace http
