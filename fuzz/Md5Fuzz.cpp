// The password digest against a second implementation of MD5 (OpenSSL's), in the stored form.
#include <openssl/evp.h>

#include <string>

#include "FuzzTarget.h"
#include "access/AccessControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    FUZZ_CHECK(EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) == 1 && length == 16);
    // Uppercase hexadecimal without the leading zero of a byte.
    static const char* hex = "0123456789ABCDEF";
    std::string expected;
    for (unsigned k = 0; k < length; ++k) {
        if (digest[k] >= 16) expected += hex[digest[k] >> 4];
        expected += hex[digest[k] & 15];
    }
    FUZZ_CHECK(AccessControl::md5(std::string(reinterpret_cast<const char*>(data), size)) == expected);
    return 0;
}
