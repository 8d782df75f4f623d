/*
 * Checks hashing and AES decryption through a digest object whose key and IV are chosen by row
 * number from the site configuration. The decryption tests encrypt with a reference helper, copy
 * the result into a buffer and let the digest replace it in place. A ScopedSiteConfig supplies the
 * key and IV texts and must be alive while the rows are used.
 */
#include "core/device/ovDigest.h"
#include "core/protocol/ovBuffer.h"

#include "CryptoReference.h"

#include <gtest/gtest.h>

namespace {

using namespace devtest;

std::string Text(const ovBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength());
}

// Builds a new digest for each call, so no key or IV row carries over. Both rows are set before
// decrypting, and on success the plaintext replaces the contents of data.
bool DecryptWith(DWORD keyRow, DWORD ivRow, ovBuffer& data) {
    ovDigest aes(CALG_AES_256);
    aes.SetKeyIndex(keyRow);
    aes.SetIvIndex(ivRow);
    return aes.Decrypt(data);
}

TEST(ovDigest, SecurityModeOfEveryRow) {
    ScopedSiteConfig config;
    // Rows 1 to 4 report their own number as the mode; row 0 and anything past 4 report 0.
    struct {
        DWORD row, mode;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {0xFF, 0}, {0xFFFF, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ovDigest::SecurityMode(c.row), c.mode) << c.row;
}

TEST(ovDigest, ReadyOnlyForAKeyRowWithAnAlgorithm) {
    ScopedSiteConfig config;
    ovDigest fresh(CALG_AES_256);
    EXPECT_FALSE(fresh.IsReady());
    struct {
        DWORD row;
        // Ready does not mean able to decrypt AES: row 4 is ready here, yet it is refused as an
        // AES key row in RefusesRowsWithoutAesKeyOrIv.
        bool ready;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        ovDigest d(CALG_AES_256);
        d.SetKeyIndex(c.row);
        EXPECT_EQ(d.IsReady(), c.ready) << c.row;
    }
    ovDigest none(0x1234); // no provider for an unknown algorithm
    none.SetKeyIndex(1);
    EXPECT_FALSE(none.IsReady());
}

TEST(ovDigest, Sha256OfAbc) {
    ovDigest sha(CALG_SHA_256);
    // The buffer is built with 4 while the digest takes 32 bytes, so Hash has to make room for its
    // result.
    ovBuffer out(4);
    ASSERT_TRUE(sha.Hash(out, reinterpret_cast<const BYTE*>("abc"), 3));
    ASSERT_EQ(out.GetLength(), 32u);
    static const BYTE kFips[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                   0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                   0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_EQ(0, std::memcmp(out.GetData(), kFips, 32));
}

TEST(ovDigest, HashWithoutProviderFails) {
    ovDigest none(0x1234);
    ovBuffer out(32);
    EXPECT_FALSE(none.Hash(out, reinterpret_cast<const BYTE*>("abc"), 3));
}

TEST(ovDigest, DecryptsTheSaltCiphertext) {
    ScopedSiteConfig config;
    // One ciphertext must decrypt under each of the three rows, so with this configuration they
    // all lead to the same key and IV.
    for (DWORD row = 1; row <= 3; ++row) {
        std::string cipher = AesEncrypt("123");
        ovBuffer data(256);
        data.Set(reinterpret_cast<const BYTE*>(cipher.data()), static_cast<DWORD>(cipher.size()));
        ASSERT_TRUE(DecryptWith(row, row, data)) << row;
        EXPECT_EQ(Text(data), "123");
    }
}

TEST(ovDigest, BadPaddingIsTakenWhole) {
    ScopedSiteConfig config;
    // The last plaintext byte is 'A', 0x41 or 65, which cannot be a padding length for 16-byte
    // blocks. Decryption still succeeds and keeps all 32 bytes.
    std::string plain(32, 'A');
    std::string cipher = AesEncrypt(plain, false);
    ovBuffer data(256);
    data.Set(reinterpret_cast<const BYTE*>(cipher.data()), 32);
    ASSERT_TRUE(DecryptWith(1, 1, data));
    EXPECT_EQ(Text(data), plain);
}

TEST(ovDigest, RefusesRowsWithoutAesKeyOrIv) {
    std::string cipher = AesEncrypt("42");
    // Each attempt gets its own copy of the ciphertext because decryption works in place.
    auto attempt = [&](DWORD key, DWORD iv) {
        ovBuffer data(256);
        data.Set(reinterpret_cast<const BYTE*>(cipher.data()), static_cast<DWORD>(cipher.size()));
        return DecryptWith(key, iv, data);
    };
    {
        ScopedSiteConfig config;
        // This success shows that the ciphertext is good and that key and IV rows may differ, so
        // the refusals below come from the rows alone.
        EXPECT_TRUE(attempt(1, 2));
        EXPECT_FALSE(attempt(1, 0)) << "IV row 0 has no IV text";
        EXPECT_FALSE(attempt(1, 4)) << "IV row 4 has no IV text";
        EXPECT_FALSE(attempt(1, 5)) << "IV row outside the table";
        EXPECT_FALSE(attempt(1, 0xFF));
        EXPECT_FALSE(attempt(4, 1)) << "key row 4 has no AES key";
        EXPECT_FALSE(attempt(0, 1));
        EXPECT_FALSE(attempt(9, 1));
    }
    {
        ScopedSiteConfig config("", kIvText);
        EXPECT_FALSE(attempt(1, 1)) << "empty key text";
    }
    {
        // This key text has 16 characters, half of the 32 needed.
        ScopedSiteConfig config("0123456789ABCDEF", kIvText);
        EXPECT_FALSE(attempt(1, 1)) << "key text shorter than 32 characters";
    }
    {
        ScopedSiteConfig config(kKeyText, "");
        EXPECT_FALSE(attempt(1, 1)) << "empty IV text";
    }
}

TEST(ovDigest, PartialBlockFails) {
    ScopedSiteConfig config;
    ovBuffer data(256);
    // Ten bytes do not fill a 16-byte AES block, so decryption fails even with valid rows.
    data.Set(reinterpret_cast<const BYTE*>("0123456789"), 10);
    EXPECT_FALSE(DecryptWith(1, 1, data));
    ovBuffer empty(256);
    EXPECT_FALSE(DecryptWith(1, 1, empty));
}

} // namespace
