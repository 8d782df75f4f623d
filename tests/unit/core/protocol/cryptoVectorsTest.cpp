/*
 * Compares SHA-1, HMAC-SHA1 and RC4 with fixed published results, so no second implementation is
 * needed. Sha1Hex hashes a buffer in one piece; the first test ties it to known digests, and the
 * piecewise test then uses it as its reference. If both SHA-1 tests fail, start with the first.
 * The last test compares two calls of our own RC4 and has no outside value.
 */
#include "Hex.h"

#include "core/protocol/hmac_sha1.h"
#include "core/protocol/rc4.h"
#include "core/protocol/sha1.h"

#include <gtest/gtest.h>

namespace {

using testhex::Bytes;
using testhex::Hex;
using testhex::Text;

// Hashes the data as a single piece. For an empty vector the length is 0 and the pointer may be
// null, which sha1_vector has to accept.
std::string Sha1Hex(const std::vector<std::uint8_t>& data) {
    const std::uint8_t* addr[] = {data.data()};
    std::size_t len[] = {data.size()};
    std::uint8_t d[SHA1_DIGEST_SIZE];
    sha1_vector(1, addr, len, d);
    return Hex(d, sizeof d);
}

TEST(Sha1, PublishedVectors) {
    EXPECT_EQ(Sha1Hex({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex(Text("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes plus the 0x80 byte and the 8-byte length make 65, one more than a block, so
    // the padding runs into a second block.
    EXPECT_EQ(Sha1Hex(Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 1000000 is exactly 15625 blocks of 64, so the padding fills a block of its own.
    EXPECT_EQ(Sha1Hex(std::vector<std::uint8_t>(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // RFC 3174 test 4: "01234567" 80 times.
    std::vector<std::uint8_t> rep;
    for (int i = 0; i < 80; ++i) rep.insert(rep.end(), {'0', '1', '2', '3', '4', '5', '6', '7'});
    EXPECT_EQ(Sha1Hex(rep), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
}

TEST(Sha1, UpdateInPiecesEqualsOneShot) {
    std::vector<std::uint8_t> data(300);
    // The value wraps at 256, for example 37 * 7 = 259 becomes 3. Neighbouring blocks differ, so a
    // block lost, repeated or swapped changes the digest.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    // Split 0 makes the first update empty, 63 leaves one byte missing from a block, 64 and 128
    // end on a block, and 299 leaves a single byte for the second update.
    for (std::size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
        sha1_ctx ctx;
        sha1_init(&ctx);
        sha1_update(&ctx, data.data(), split);
        sha1_update(&ctx, data.data() + split, data.size() - split);
        std::uint8_t d[SHA1_DIGEST_SIZE];
        sha1_final(&ctx, d);
        EXPECT_EQ(Hex(d, sizeof d), Sha1Hex(data)) << split;
    }
}

// The 80-byte keys are longer than the 64-byte block and so are hashed before use. All 20 bytes
// are compared in every case, also in the one whose text speaks of truncation.
TEST(HmacSha1, Rfc2202) {
    struct Case {
        std::vector<std::uint8_t> key, data;
        const char* mac;
    } cases[] = {
        {std::vector<std::uint8_t>(20, 0x0b), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Text("Jefe"), Text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::vector<std::uint8_t>(20, 0xaa), std::vector<std::uint8_t>(50, 0xdd),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<std::uint8_t>(50, 0xcd),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::vector<std::uint8_t>(20, 0x0c), Text("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::vector<std::uint8_t>(80, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::vector<std::uint8_t>(80, 0xaa),
         Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        std::uint8_t mac[SHA1_DIGEST_SIZE];
        hmac_sha1(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac);
        EXPECT_EQ(Hex(mac, sizeof mac), c.mac);
    }
}

TEST(Rc4, Rfc6229) {
    struct Case {
        const char* key;
        std::size_t offset;
        const char* stream;
    } cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    };
    for (const Case& c : cases) {
        auto key = Bytes(c.key);
        // RC4 over zeros yields the bare key stream. The stream cannot be entered in the middle,
        // so offset 4096 means producing 4112 bytes and looking at the last 16.
        std::vector<std::uint8_t> zeros(c.offset + 16, 0), out(c.offset + 16);
        rc4_crypt(key.data(), key.size(), zeros.data(), out.data(), out.size());
        EXPECT_EQ(Hex(out.data() + c.offset, 16), c.stream) << c.key << " @" << c.offset;
    }
}

// RC4 indexes its key modulo the key length, which has no meaning for length 0. The result for an
// empty key is therefore a convention, and this test holds rc4_crypt to it, with a null key
// pointer.
TEST(Rc4, EmptyKeyActsAsOneZeroByte) {
    const std::uint8_t zeroKey = 0;
    std::uint8_t in[32] = {}, a[32], b[32];
    rc4_crypt(nullptr, 0, in, a, sizeof a);
    rc4_crypt(&zeroKey, 1, in, b, sizeof b);
    EXPECT_EQ(Hex(a, 32), Hex(b, 32));
}

} // namespace
