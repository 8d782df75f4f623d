/*
 * Computes an MD5 digest of data fed in pieces. MD5Init sets the start state, MD5Update buffers
 * input and passes each full 64-byte block to MD5Transform, and MD5Final pads, adds the bit length
 * and writes out the state. The context carries the state, the bit count and the unfinished block
 * between calls. MD5Final wipes it, so another digest has to begin with MD5Init.
 */
#include "core/device/Md5.h"

namespace {

using u32 = std::uint32_t;

// One 1 bit followed by zeros; 64 bytes cover the longest padding MD5Final asks for.
constexpr unsigned char kPadding[64] = {0x80};

// Bitwise choice: where x has a 1 the bit comes from y, elsewhere from z.
constexpr u32 F(u32 x, u32 y, u32 z) {
    return (x & y) | (~x & z);
}
// The same choice with z as the selector between x and y.
constexpr u32 G(u32 x, u32 y, u32 z) {
    return (x & z) | (y & ~z);
}
constexpr u32 H(u32 x, u32 y, u32 z) {
    return x ^ y ^ z;
}
constexpr u32 I(u32 x, u32 y, u32 z) {
    return y ^ (x | ~z);
}
// n has to be 1 to 31, as shifting by 32 is undefined; the steps use 4 to 23.
constexpr u32 Rotl(u32 x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Changes only a. The calls rotate the order of the four variables instead of moving their values.
template <u32 (*Fn)(u32, u32, u32)> void Step(u32& a, u32 b, u32 c, u32 d, u32 x, int s, u32 ac) {
    a += Fn(b, c, d) + x + ac;
    a = Rotl(a, s) + b;
}

} // namespace

void MD5_memcpy(unsigned char* output, const unsigned char* input, unsigned int length) {
    for (unsigned int i = 0; i < length; ++i)
        output[i] = input[i];
}

void MD5_memset(unsigned char* output, int value, unsigned int length) {
    // volatile keeps these writes from being removed, although the wiped memory is not read again.
    volatile unsigned char* p = output;
    for (unsigned int i = 0; i < length; ++i)
        p[i] = static_cast<unsigned char>(value);
}

// Lowest byte first whatever the machine's byte order: 0x67452301 becomes 01 23 45 67. The length
// has to be a multiple of 4.
void MD5Encode(unsigned char* output, const u32* input, unsigned int length) {
    for (unsigned int i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xff);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
    }
}

void MD5Decode(u32* output, const unsigned char* input, unsigned int length) {
    // The casts come before the shifts because a byte would otherwise be promoted to signed int,
    // which a shift by 24 can overflow.
    for (unsigned int i = 0, j = 0; j < length; ++i, j += 4)
        output[i] = static_cast<u32>(input[j]) | static_cast<u32>(input[j + 1]) << 8 |
                    static_cast<u32>(input[j + 2]) << 16 | static_cast<u32>(input[j + 3]) << 24;
}

void MD5Init(MD5_CTX* ctx) {
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

void MD5Update(MD5_CTX* ctx, const unsigned char* input, unsigned int length) {
    // The count is in bits; divided by 8 and taken modulo 64 it gives the bytes waiting in the
    // buffer.
    unsigned int index = (ctx->count[0] >> 3) & 0x3F;
    u32 bits = static_cast<u32>(length) << 3;
    ctx->count[0] += bits;
    // A sum smaller than what was added has wrapped, so 1 is carried into the high word.
    if (ctx->count[0] < bits)
        ctx->count[1]++;
    // Adds the top three bits of the length, which the shift by 3 pushed out.
    ctx->count[1] += static_cast<u32>(length) >> 29;

    unsigned int partLen = 64 - index;
    unsigned int i = 0;
    // With 10 bytes waiting and 150 arriving, 54 complete the buffer, 64 are hashed straight from
    // the input and the last 32 are kept.
    if (length >= partLen) {
        MD5_memcpy(&ctx->buffer[index], input, partLen);
        MD5Transform(ctx->state, ctx->buffer);
        for (i = partLen; i + 63 < length; i += 64)
            MD5Transform(ctx->state, &input[i]);
        index = 0;
    }
    MD5_memcpy(&ctx->buffer[index], &input[i], length - i);
}

void MD5Final(unsigned char digest[16], MD5_CTX* ctx) {
    unsigned char bits[8];
    // The length is saved before padding, because MD5Update counts the padding too.
    MD5Encode(bits, ctx->count, 8);
    unsigned int index = (ctx->count[0] >> 3) & 0x3f;
    // Pads up to 8 bytes short of a block end: 10 waiting bytes take 46, while 60 take 60 and run
    // into a second block.
    unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    MD5Update(ctx, kPadding, padLen);
    // These 8 bytes complete the block, so the last transform has run before the state is read.
    MD5Update(ctx, bits, 8);
    MD5Encode(digest, ctx->state, 16);
    MD5_memset(reinterpret_cast<unsigned char*>(ctx), 0, sizeof *ctx);
}

void MD5Transform(u32 state[4], const unsigned char block[64]) {
    u32 a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    MD5Decode(x, block, 64);

    // The first round takes the words in order; the later ones step through them by 5, 3 and 7,
    // modulo 16.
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

    // Adding to the old state, not replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // The decoded words may hold password text, so they are wiped as well.
    MD5_memset(reinterpret_cast<unsigned char*>(x), 0, sizeof x);
}
