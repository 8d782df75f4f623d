/*
 * Computes SHA-1 digests, either piecewise through a context or in one call over several ranges.
 * Updates compress full blocks straight from the input and keep a partial block in the context's
 * buffer; the final step pads that remainder, appends the bit length and writes the digest. The
 * calls must run init, any number of updates, then final. The compression runs 80 rounds in four
 * groups of 20, each group with its own function and constant.
 */
#include "core/protocol/sha1.h"

#include <cstring>

namespace {

std::uint32_t Rol(std::uint32_t v, int n) {
    // n must stay between 1 and 31, because shifting a 32-bit value by 32 is undefined; the
    // callers here use 1, 5 and 30.
    return (v << n) | (v >> (32 - n));
}

} // namespace

void sha1_init(sha1_ctx* ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xC3D2E1F0;
    ctx->count = 0;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

namespace {

constexpr std::uint32_t kRoundConstant[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// Group is a template argument, so the choice is made at compile time and the round loops carry no
// branch. In the majority form the two terms never share a set bit, so + gives the same result as
// |.
template <int Group> std::uint32_t RoundFunction(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    if constexpr (Group == 0)
        return d ^ (b & (c ^ d)); // choose
    else if constexpr (Group == 2)
        return (b & c) + (d & (b ^ c)); // majority
    else
        return b ^ c ^ d; // parity
}

// The message schedule kept as 16 words rolled in place.
std::uint32_t ScheduleWord(std::uint32_t w[16], int t) {
    if (t < 16)
        return w[t];
    // The offsets are t-3, t-8, t-14 and t-16 modulo 16. For t = 16 they pick w[13], w[8], w[2]
    // and w[0], and the result replaces w[0], which no later round needs. Words must therefore be
    // requested once each, in rising order of t.
    std::uint32_t x = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = x;
    return x;
}

template <int Group>
void Round(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
           std::uint32_t word) {
    // Only b and e are changed: e becomes the next round's a, and b rotated becomes its c, which
    // is why they are references.
    e += Rol(a, 5) + RoundFunction<Group>(b, c, d) + kRoundConstant[Group] + word;
    b = Rol(b, 30);
}

// Five rounds; the working variables rotate by renaming, so nothing is moved between rounds.
template <int Group>
void FiveRounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, std::uint32_t& e,
                std::uint32_t w[16], int t) {
    // Each call shifts the argument names by one place; after five rounds every name is back in
    // its own role, so the callers can loop without swapping.
    Round<Group>(a, b, c, d, e, ScheduleWord(w, t));
    Round<Group>(e, a, b, c, d, ScheduleWord(w, t + 1));
    Round<Group>(d, e, a, b, c, ScheduleWord(w, t + 2));
    Round<Group>(c, d, e, a, b, ScheduleWord(w, t + 3));
    Round<Group>(b, c, d, e, a, ScheduleWord(w, t + 4));
}

} // namespace

void sha1_transform(std::uint32_t state[5], const std::uint8_t block[SHA1_BLOCK_SIZE]) {
    std::uint32_t w[16];
    // Words are read big-endian byte by byte, so the result does not depend on the host's byte
    // order or on block alignment.
    for (int t = 0; t < 16; ++t)
        w[t] = (std::uint32_t{block[4 * t]} << 24) | (std::uint32_t{block[4 * t + 1]} << 16) |
               (std::uint32_t{block[4 * t + 2]} << 8) | block[4 * t + 3];
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 20; t += 5)
        FiveRounds<0>(a, b, c, d, e, w, t);
    for (int t = 20; t < 40; t += 5)
        FiveRounds<1>(a, b, c, d, e, w, t);
    for (int t = 40; t < 60; t += 5)
        FiveRounds<2>(a, b, c, d, e, w, t);
    for (int t = 60; t < 80; t += 5)
        FiveRounds<3>(a, b, c, d, e, w, t);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void sha1_update(sha1_ctx* ctx, const std::uint8_t* data, std::size_t length) {
    std::size_t used = ctx->count % SHA1_BLOCK_SIZE;
    ctx->count += length;
    // Tops up a partly filled buffer first. With used = 60 and length = 10, 4 bytes complete the
    // block and the other 6 go on to the code below.
    if (used) {
        std::size_t take = SHA1_BLOCK_SIZE - used;
        if (take > length)
            take = length;
        std::memcpy(ctx->buffer + used, data, take);
        data += take;
        length -= take;
        if (used + take < SHA1_BLOCK_SIZE)
            return;
        sha1_transform(ctx->state, ctx->buffer);
    }
    for (; length >= SHA1_BLOCK_SIZE; data += SHA1_BLOCK_SIZE, length -= SHA1_BLOCK_SIZE)
        sha1_transform(ctx->state, data);
    if (length)
        std::memcpy(ctx->buffer, data, length);
}

void sha1_final(sha1_ctx* ctx, std::uint8_t digest[SHA1_DIGEST_SIZE]) {
    std::uint64_t bits = ctx->count * 8;
    std::size_t used = ctx->count % SHA1_BLOCK_SIZE;
    ctx->buffer[used++] = 0x80;
    // The length field needs the last 8 bytes. A remainder of 55 bytes gives used = 56 and still
    // fits; 56 gives 57, so this block is zero-filled and compressed, and the length goes into a
    // second one.
    if (used > SHA1_BLOCK_SIZE - 8) {
        std::memset(ctx->buffer + used, 0, SHA1_BLOCK_SIZE - used);
        sha1_transform(ctx->state, ctx->buffer);
        used = 0;
    }
    std::memset(ctx->buffer + used, 0, SHA1_BLOCK_SIZE - 8 - used);
    // Stores the bit count big-endian, with its lowest byte last in the block.
    for (int i = 0; i < 8; ++i)
        ctx->buffer[SHA1_BLOCK_SIZE - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    sha1_transform(ctx->state, ctx->buffer);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(ctx->state[i] >> (24 - 8 * j));
    // Clears the chaining state and buffered message bytes; the context needs sha1_init before it
    // is used again.
    std::memset(ctx, 0, sizeof *ctx);
}

void sha1_vector(std::size_t count, const std::uint8_t* const addr[], const std::size_t length[],
                 std::uint8_t digest[SHA1_DIGEST_SIZE]) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    for (std::size_t i = 0; i < count; ++i)
        sha1_update(&ctx, addr[i], length[i]);
    sha1_final(&ctx, digest);
}
