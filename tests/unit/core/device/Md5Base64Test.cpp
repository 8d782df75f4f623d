/*
 * Checks the MD5 and Base64 code against fixed published vectors and against OpenSSL on
 * pseudo-random data. Small helpers turn each result into a string, so a failed comparison prints
 * readable text. The generators have fixed seeds, so a failing length fails again with the same
 * bytes.
 */
#include "core/device/Base64.h"
#include "core/device/Md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

// High nibble first, so the byte 0xd4 becomes "d4".
std::string Hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 0xF];
    }
    return s;
}

// Feeds the text in pieces of the given size, or in one piece for 0. With 7, the 26 letters go in
// as 7, 7, 7 and 5 bytes. Empty text makes no update call at all.
std::string Md5Hex(const std::string& text, size_t chunk = 0) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (chunk == 0)
        chunk = text.size() ? text.size() : 1;
    for (size_t i = 0; i < text.size(); i += chunk)
        MD5Update(&ctx, p + i, static_cast<unsigned>(std::min(chunk, text.size() - i)));
    unsigned char d[16];
    MD5Final(d, &ctx);
    return Hex(d, 16);
}

std::string B64(const std::string& data) {
    // The filler makes a missing terminator visible, as the byte at the reported length must be
    // NUL.
    std::vector<char> out(data.size() * 2 + 8, '#');
    int length = -1;
    Base64Encode(reinterpret_cast<const unsigned char*>(data.data()), out.data(),
                 static_cast<int>(data.size()), &length);
    EXPECT_EQ(out[length], '\0');
    return std::string(out.data(), length);
}

TEST(Md5, Rfc1321TestSuite) {
    struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
        EXPECT_EQ(Md5Hex(c.text, 7), c.digest) << "in pieces: " << c.text;
    }
}

// Lengths up to 300 cross several 64-byte blocks and the padding edge at 55 and 56 bytes. The
// piece size runs from 1 to 13, so updates end at varying places within a block.
TEST(Md5, MatchesOpenSslAcrossBlockBoundaries) {
    std::mt19937 rng(1321);
    for (size_t len = 0; len <= 300; ++len) {
        std::string data(len, '\0');
        for (auto& ch : data)
            ch = static_cast<char>(rng());
        unsigned char ref[16];
        EVP_Digest(data.data(), data.size(), ref, nullptr, EVP_md5(), nullptr);
        ASSERT_EQ(Md5Hex(data, 1 + len % 13), Hex(ref, 16)) << len;
    }
}

TEST(Base64, Rfc4648Vectors) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases)
        EXPECT_EQ(B64(c.in), c.out);
}

TEST(Base64, MatchesOpenSsl) {
    std::mt19937 rng(4648);
    // Starts at 1 because an empty input leaves the length unset, as the last test shows.
    for (size_t len = 1; len <= 100; ++len) {
        std::string data(len, '\0');
        for (auto& ch : data)
            ch = static_cast<char>(rng());
        std::vector<unsigned char> ref(len * 2 + 4);
        int n = EVP_EncodeBlock(ref.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(len));
        ASSERT_EQ(B64(data), std::string(reinterpret_cast<char*>(ref.data()), n)) << len;
    }
}

// For such counts neither the output nor the length is touched, so callers must initialise both.
TEST(Base64, NothingForAnEmptyOrNegativeCount) {
    char out[4] = {'x', 'x', 'x', 'x'};
    int length = 77;
    Base64Encode(reinterpret_cast<const unsigned char*>("abc"), out, 0, &length);
    Base64Encode(reinterpret_cast<const unsigned char*>("abc"), out, -3, &length);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(length, 77);
}

} // namespace
