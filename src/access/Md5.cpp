// The password digest: RFC 1321 MD5 over the text's Windows-1251 bytes, written in the stored form
// (uppercase hexadecimal, no leading zero per byte). The whole state lives in the call, so web worker
// threads and the main thread take digests side by side.
#include "access/AccessControl.h"

#include <array>
#include <cstring>

namespace {

// count is the total input length in bits, kept for the final length field. buffer holds the bytes
// that do not yet fill a 64-byte block.
struct MD5Context {
    std::array<uint32_t, 4> state;  // A, B, C, D
    std::array<uint32_t, 2> count;  // message length in bits, low half first
    std::array<unsigned char, 64> buffer;
};

// MD5Final also calls this, to wipe the context once the digest is out.
void MD5Reset(MD5Context& ctx) {
    ctx.state.fill(0);
    ctx.count.fill(0);
    ctx.buffer.fill(0);
}

void MD5Init(MD5Context& ctx) {
    MD5Reset(ctx);
    // These are the algorithm's fixed starting words; every new context must begin from them.
    ctx.state = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
}

// Every Step call passes an n from 4 to 23, so neither shift reaches 32.
constexpr uint32_t MD5Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One round function serves each group of sixteen steps.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac) {
    // Adds the round function of the other three words, a message word and a constant to a,
    // rotates the sum, then adds b.
    a = b + MD5Rotl(a + Fn(b, c, d) + x + ac, s);
}

void MD5Transform(std::array<uint32_t, 4>& state, const unsigned char* block) {
    uint32_t x[16];
    // The block is read as sixteen little-endian words, so the result does not depend on the
    // host's byte order.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) |
               (uint32_t(block[4 * i + 2]) << 16) | (uint32_t(block[4 * i + 3]) << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    Step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
    Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    Step<F>(c, d, a, b, x[2], 17, 0x242070db);
    Step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    Step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
    Step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    Step<F>(c, d, a, b, x[6], 17, 0xa8304613);
    Step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    Step<F>(a, b, c, d, x[8], 7, 0x698098d8);
    Step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
    Step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    Step<F>(a, b, c, d, x[12], 7, 0x6b901122);
    Step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    Step<F>(c, d, a, b, x[14], 17, 0xa679438e);
    Step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    Step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
    Step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    Step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
    Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    Step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
    Step<G>(d, a, b, c, x[10], 9, 0x02441453);
    Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
    Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
    Step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
    Step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
    Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    Step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
    Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    Step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
    Step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
    Step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    Step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
    Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
    Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
    Step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
    Step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
    Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
    Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    Step<I>(a, b, c, d, x[0], 6, 0xf4292244);
    Step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    Step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
    Step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    Step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
    Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    Step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
    Step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
    Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    Step<I>(c, d, a, b, x[6], 15, 0xa3014314);
    Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    Step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
    Step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    Step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    // Each block's result is added to the running state rather than replacing it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // Clears the message words, which can hold password bytes, from the stack.
    std::memset(x, 0, sizeof x);
}

// Gives the number of bytes waiting in buffer. After 70 bytes, count[0] is 560; 560 >> 3 is 70,
// and 70 & 63 is 6.
size_t WaitingBytes(const MD5Context& ctx) { return (ctx.count[0] >> 3) & 0x3f; }

void MD5Update(MD5Context& ctx, const unsigned char* input, size_t length) {
    size_t index = WaitingBytes(ctx);
    const uint64_t bits = uint64_t(length) << 3;
    const uint32_t low = ctx.count[0] + uint32_t(bits);
    // Carries into the high word when the low half wraps. The bits >> 32 term adds the high part
    // for inputs of 2^29 bytes or more.
    if (low < ctx.count[0]) ++ctx.count[1];
    ctx.count[0] = low;
    ctx.count[1] += uint32_t(bits >> 32);

    size_t i = 0;
    const size_t room = 64 - index;
    // Worked: with 6 bytes waiting and 100 new ones, room is 58. Those 58 bytes complete the
    // buffer, which is transformed. At i = 58 no whole block remains, so the last 42 bytes go to
    // buffer[0].
    if (length >= room) {
        std::memcpy(&ctx.buffer[index], input, room);
        MD5Transform(ctx.state, ctx.buffer.data());
        for (i = room; i + 63 < length; i += 64) MD5Transform(ctx.state, input + i);
        index = 0;
    }
    std::memcpy(&ctx.buffer[index], input + i, length - i);
}

void PutWord(unsigned char* out, uint32_t w) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<unsigned char>(w >> (8 * k));
}

void MD5Final(unsigned char digest[16], MD5Context& ctx) {
    unsigned char bitCount[8];
    // The length is taken before padding, because the padding passes through MD5Update and raises
    // the count.
    PutWord(bitCount, ctx.count[0]);
    PutWord(bitCount + 4, ctx.count[1]);

    static const unsigned char padding[64] = {0x80};
    const size_t index = WaitingBytes(ctx);
    // Pads to 56 bytes past a block boundary. With 6 bytes waiting it adds 50; with 60 waiting it
    // adds 60, making 120, which is 56 past the next boundary.
    MD5Update(ctx, padding, index < 56 ? 56 - index : 120 - index);
    // The eight length bytes complete a block, which MD5Update transforms, leaving the buffer
    // empty.
    MD5Update(ctx, bitCount, 8);

    // Each state word is written out little-endian, A first.
    for (int k = 0; k < 4; ++k) PutWord(digest + 4 * k, ctx.state[k]);
    MD5Reset(ctx);
}

}  // namespace

std::string AccessControl::md5(const std::string& text) {
    MD5Context ctx;
    MD5Init(ctx);
    MD5Update(ctx, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    unsigned char digest[16];
    MD5Final(digest, ctx);

    // The stored form drops the leading zero of every byte, so a digest text is 16 to 32 characters.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : digest) {
        // For 0x0A only "A" is written, while 0xF0 gives "F0".
        if (byte >= 16) out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}
