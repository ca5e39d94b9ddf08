// Parameter normalisation: the first byte chooses the run length, the rest is the parameter.
#include <string>

#include "FuzzTarget.h"
#include "web/WebInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int n = 1 + data[0] % 64;
    const std::string s(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string out = WebInterface::SafeWebChar(s, n);
    // Quotes only as pairs of grave accents; no tab, line end or low control byte survives.
    for (const char c : out) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(c != '\'' && c != '"' && c != '\t' && c != '\r' && c != '\n' && byte > 0x08);
    }
    FUZZ_CHECK(out.size() <= 2 * (s.size() + s.size() / static_cast<size_t>(n)));
    return 0;
}
