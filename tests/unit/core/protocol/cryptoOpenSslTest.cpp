// Our SHA-1, HMAC-SHA1 and RC4 against OpenSSL on random inputs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "Hex.h"

#include "core/protocol/hmac_sha1.h"
#include "core/protocol/rc4.h"
#include "core/protocol/sha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rc4.h>

#include <random>

namespace {

using testhex::Hex;

// Takes the low eight bits of each draw. The engines are seeded with constants, so a failure
// repeats with the same bytes, but adding or dropping a draw changes all input after it.
std::vector<std::uint8_t> Random(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Every length from 0 to 130 covers both sides of the first two 64-byte block ends and of the
// padding limits at 55/56 and 119/120. After that come 131, 228 and so on up to 1974; the next
// step, 2071, is past the end, so 2048 is added by hand.
std::vector<std::size_t> Lengths() {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    for (std::size_t n = 131; n <= 2048; n += 97) lengths.push_back(n);
    lengths.push_back(2048);
    return lengths;
}

TEST(CryptoAgainstOpenSsl, Sha1) {
    std::mt19937 rng(1);
    for (std::size_t n : Lengths()) {
        auto data = Random(rng, n);
        const std::uint8_t* addr[] = {data.data()};
        std::uint8_t ours[SHA1_DIGEST_SIZE], theirs[SHA1_DIGEST_SIZE];
        // The function takes arrays of pointers and lengths, so the address of n serves as a
        // length array of one entry.
        sha1_vector(1, addr, &n, ours);
        unsigned int len = 0;
        ASSERT_EQ(EVP_Digest(data.data(), n, theirs, &len, EVP_sha1(), nullptr), 1);
        ASSERT_EQ(Hex(ours, 20), Hex(theirs, 20)) << n;
    }
}

TEST(CryptoAgainstOpenSsl, HmacSha1AroundTheBlockSize) {
    std::mt19937 rng(2);
    std::vector<std::size_t> keyLengths = {0, 1, 19, 20, 21, 63, 64, 65, 80, 128, 255};
    for (std::size_t keyLength : keyLengths) {
        for (std::size_t n : Lengths()) {
            // Above 130 only multiples of 5 stay: 325, 810, 1295 and 1780. The skip comes before
            // the draws, so skipped lengths use up no random bytes.
            if (n % 5 && n > 130) continue;
            auto key = Random(rng, keyLength);
            auto data = Random(rng, n);
            std::uint8_t ours[SHA1_DIGEST_SIZE], theirs[EVP_MAX_MD_SIZE];
            hmac_sha1(key.data(), key.size(), data.data(), n, ours);
            unsigned int len = 0;
            static const std::uint8_t kNone = 0; // OpenSSL wants a key pointer even for no key
            const std::uint8_t* k = key.empty() ? &kNone : key.data();
            ASSERT_NE(HMAC(EVP_sha1(), k, static_cast<int>(key.size()), data.data(), n, theirs, &len),
                      nullptr);
            ASSERT_EQ(Hex(ours, 20), Hex(theirs, 20)) << keyLength << "/" << n;
        }
    }
}

TEST(CryptoAgainstOpenSsl, Rc4) {
    std::mt19937 rng(3);
    for (std::size_t keyLength : {1u, 5u, 16u, 63u, 64u, 65u, 255u}) {
        for (std::size_t n : Lengths()) {
            // Above 130 this keeps multiples of 3, such as 228, 519 and 1974.
            if (n % 3 && n > 130) continue;
            auto key = Random(rng, keyLength);
            auto data = Random(rng, n);
            std::vector<std::uint8_t> ours(n), theirs(n);
            rc4_crypt(key.data(), key.size(), data.data(), ours.data(), n);
            // RC4() advances the key state, so each pair needs a fresh one to start at the first
            // byte of the stream, as rc4_crypt does from the raw key.
            RC4_KEY k;
            RC4_set_key(&k, static_cast<int>(key.size()), key.data());
            RC4(&k, n, data.data(), theirs.data());
            ASSERT_EQ(ours, theirs) << keyLength << "/" << n;
        }
    }
}

} // namespace
