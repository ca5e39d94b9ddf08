// The password digest against a second implementation of MD5 (Nettle's), in the stored form.
#include <nettle/md5.h>

#include <string>

#include "FuzzTarget.h"
#include "access/AccessControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, size, data);
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
    // Uppercase hexadecimal without the leading zero of a byte.
    static const char* hex = "0123456789ABCDEF";
    std::string expected;
    for (const uint8_t byte : digest) {
        if (byte >= 16) expected += hex[byte >> 4];
        expected += hex[byte & 15];
    }
    FUZZ_CHECK(AccessControl::md5(std::string(reinterpret_cast<const char*>(data), size)) == expected);
    return 0;
}
