// The request items: percent escapes, query strings and form bodies, Basic credentials, the form
// content type, and the parameter look-up by name.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/http/RequestItems.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    for (bool plusIsBlank : {false, true}) {
        const std::string decoded = http::UrlDecode(input, plusIsBlank);
        FUZZ_CHECK(decoded.size() <= input.size());
        // Escapes only ever shorten; a decoded zero byte is dropped, so only literal ones remain.
        FUZZ_CHECK(std::count(decoded.begin(), decoded.end(), '\0') <= std::count(input.begin(), input.end(), '\0'));
    }

    // The first pair's own name finds its value, through the look-up and through a request.
    const std::string_view firstPair = input.substr(0, input.find('&'));
    if (!firstPair.empty()) {
        const std::string name = http::UrlDecode(firstPair.substr(0, firstPair.find('=')), true);
        std::string value;
        FUZZ_CHECK(http::FindParam(input, name, value));
        FUZZ_CHECK(name.size() + value.size() <= input.size());
        http::RequestInfo request;
        request.QueryText = std::string(input);
        FUZZ_CHECK(request.Param(name) == value);
    }

    std::string user, password;
    if (http::DecodeBasic(input, user, password)) {
        FUZZ_CHECK(user.find(':') == std::string::npos);
        FUZZ_CHECK(user.size() + password.size() <= input.size() * 3 / 4);
    }
    http::IsFormContentType(input);
    return 0;
}
