/*
 * Checks that AccessControl::md5 gives the known digests, written in the form the program stores.
 * That form is uppercase hex, and a byte below 16 is written with one digit instead of two, so a
 * digest can be shorter than 32 characters. StoredForm converts a standard lowercase digest into
 * that form. This lets the standard vectors, the padding-boundary lengths and a
 * one-byte-per-letter Cyrillic string be compared directly.
 */
#include "access/AccessControl.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// RFC 1321 prints digests as 32 lowercase digits; the stored form drops each byte's leading zero.
std::string StoredForm(const std::string& rfcHex) {
    std::string out;
    // Expects an even number of digits, two per byte.
    for (size_t i = 0; i < rfcHex.size(); i += 2) {
        // Only the high digit of a pair is dropped, and only when it is zero. The low digit is
        // always kept, so 00 becomes "0" and 0b becomes "B".
        if (rfcHex[i] != '0') out += static_cast<char>(std::toupper(rfcHex[i]));
        out += static_cast<char>(std::toupper(rfcHex[i + 1]));
    }
    return out;
}

TEST(Md5, WorkedExamplesOfTheTextForm) {
    // In the standard digest of "", the bytes 00, 04 and 09 each lose a zero, so 32 digits become
    // 29 characters.
    EXPECT_EQ(AccessControl::md5(""), "D41D8CD98F0B24E980998ECF8427E");
    EXPECT_EQ(AccessControl::md5("abc"), "90150983CD24FB0D6963F7D28E17F72");
    // f4fe292eb01627a0219872d44a305ec5: every byte 16 or more, so all 32 digits stay.
    EXPECT_EQ(AccessControl::md5("x5"), "F4FE292EB01627A0219872D44A305EC5");
}

TEST(Md5, Rfc1321TestSuite) {
    const struct {
        std::string text, digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite) EXPECT_EQ(AccessControl::md5(c.text), StoredForm(c.digest)) << c.text;
}

// Lengths 55 and 56 sit where the 8-byte length field stops fitting in the first 64-byte block.
// Lengths 63, 64 and 65 sit around one block, and 128 is two whole blocks.
TEST(Md5, PaddingBoundaries) {
    const struct {
        size_t length;
        std::string digest;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"}, {128, "e510683b3f5ffe4093d021808bc6ff70"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccessControl::md5(std::string(c.length, 'a')), StoredForm(c.digest)) << c.length;
}

TEST(Md5, CyrillicIsHashedAsWindows1251Bytes) {
    const std::string text = "Ёжик в тумане";
    // With UTF-8 literals this size check stops the test, so the digest is only compared when each
    // letter is one byte.
    ASSERT_EQ(text.size(), 13u);  // one byte per letter
    EXPECT_EQ(AccessControl::md5(text), StoredForm("5cf3213ad6c87791e205ad60cc96784c"));
}

TEST(Md5, SaltedSystemPasswordMatchesTheStoredTemplateDigest) {
    // The input ends in the same suffix the password dialog appends. The 31 expected characters
    // mean one byte is written with a single digit.
    EXPECT_EQ(AccessControl::md5("velmorKOTBUN58"), "FCDF8BADFA3279B334CE0D1B5A07A68");
}

}  // namespace
