/*
 * Compares the CryptoAPI calls with OpenSSL as the reference, for AES-256-CBC decryption and for
 * hashing. Encrypt makes ciphertext with OpenSSL, and the Aes fixture imports the same key and IV
 * so that its tests can decrypt that text. HashWith takes one hash through its whole life, and its
 * result is compared with EVP_Digest. The refusal tests look at the error code or the output
 * handle as well as the return value.
 */
#include "platform/cryptoapi/CryptoApi.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <vector>

namespace {

// The key and kIv are used by both Encrypt and the Aes fixture. Both sides need the same bytes, or
// no round trip would match.
const BYTE kKey[32] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F',
                       '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
const BYTE kIv[16] = {'F', 'E', 'D', 'C', 'B', 'A', '9', '8', '7', '6', '5', '4', '3', '2', '1', '0'};

// With pad set, PKCS#7 padding adds 1 to 16 bytes, which fit in the 32 spare bytes of the buffer.
// Without it the plain text must be a multiple of 16 bytes, because the final step refuses a
// partial block.
std::vector<BYTE> Encrypt(const std::vector<BYTE>& plain, bool pad) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<BYTE> out(plain.size() + 32);
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, kIv);
    // Padding is a setting of the initialised context, so it comes after the init and before the
    // data.
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // Cuts the buffer to what was written. 100 padded bytes give n = 96 and tail = 16, so 112
    // bytes.
    out.resize(n + tail);
    return out;
}

// Each test gets its own context and a key already set to CBC with kIv, so the test bodies only
// decrypt.
struct Aes : ::testing::Test {
    HCRYPTPROV prov = nullptr;
    HCRYPTKEY key = nullptr;
    void SetUp() override {
        ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, L"any", PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
        // A 12-byte header comes before the 32 key bytes, 44 in all. The algorithm id starts at
        // offset 4 and the key length, 32, at offset 8, both little-endian.
        BYTE blob[44] = {PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, 0, 0x10, 0x66, 0, 0, 32, 0, 0, 0};
        std::memcpy(blob + 12, kKey, 32);
        ASSERT_TRUE(CryptImportKey(prov, blob, sizeof blob, nullptr, 0, &key));
        // Mode and mode bits are passed as pointers to a DWORD, the IV as its 16 raw bytes.
        DWORD mode = CRYPT_MODE_CBC, bits = 8;
        ASSERT_TRUE(CryptSetKeyParam(key, KP_MODE, reinterpret_cast<BYTE*>(&mode), 0));
        ASSERT_TRUE(CryptSetKeyParam(key, KP_MODE_BITS, reinterpret_cast<BYTE*>(&bits), 0));
        ASSERT_TRUE(CryptSetKeyParam(key, KP_IV, kIv, 0));
    }
    // GoogleTest calls this even when an assertion in SetUp failed, so either handle may still be
    // null. The key goes before the context it was made in.
    void TearDown() override {
        if (key)
            CryptDestroyKey(key);
        if (prov)
            CryptReleaseContext(prov, 0);
    }
};

// The lengths lie around the 16-byte block: 0 becomes one block of padding alone, 15 still fits in
// one block, and 16 needs a second. One key handle serves all six rounds without a new IV, so a
// final decrypt has to put the chain back to the IV.
TEST_F(Aes, DecryptsWhatOpenSslEncryptedAndStripsThePadding) {
    for (size_t len : {0u, 1u, 15u, 16u, 17u, 100u}) {
        std::vector<BYTE> plain(len);
        for (size_t i = 0; i < len; ++i)
            plain[i] = static_cast<BYTE>(i * 7 + 1);
        std::vector<BYTE> data = Encrypt(plain, true);
        // Goes in as the ciphertext length and comes back as the plain length: for 17 bytes it is
        // 32 before the call and 17 after.
        DWORD n = static_cast<DWORD>(data.size());
        ASSERT_TRUE(CryptDecrypt(key, nullptr, TRUE, 0, data.data(), &n)) << len;
        data.resize(n);
        EXPECT_EQ(data, plain) << len;
    }
}

TEST_F(Aes, BadPaddingFailsWithBadDataAndKeepsTheBlocks) {
    std::vector<BYTE> plain(32, 0x41); // last byte 0x41 is no valid padding
    std::vector<BYTE> data = Encrypt(plain, false);
    DWORD n = static_cast<DWORD>(data.size());
    EXPECT_FALSE(CryptDecrypt(key, nullptr, TRUE, 0, data.data(), &n));
    EXPECT_EQ(CryptGetLastError(), NTE_BAD_DATA);
    // The failure concerns only the padding: both blocks are already decrypted in place, and the
    // length still counts all 32 bytes.
    EXPECT_EQ(n, 32u);
    EXPECT_EQ(data, plain);
}

// Padded ciphertext has at least one whole block, so 0 is refused just as 5 and 17 are.
TEST_F(Aes, RefusesPartialBlocksAndEmptyInput) {
    BYTE data[17] = {};
    for (DWORD len : {0u, 5u, 17u}) {
        DWORD n = len;
        EXPECT_FALSE(CryptDecrypt(key, nullptr, TRUE, 0, data, &n));
        EXPECT_EQ(CryptGetLastError(), NTE_BAD_LEN);
    }
}

TEST(CryptoApi, ImportRefusesBadBlobs) {
    HCRYPTPROV prov = nullptr;
    ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    BYTE good[44] = {PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, 0, 0x10, 0x66, 0, 0, 32, 0, 0, 0};
    // Each case writes one byte into a copy of the good blob and passes a length. The last one
    // writes back the value already there, so only its length, 43 instead of 44, is wrong.
    struct Case {
        int offset;
        BYTE value;
        DWORD length;
        DWORD error;
    } cases[] = {
        {0, 7, 44, NTE_BAD_TYPE},     // not a plain-text blob
        {4, 0x0F, 44, NTE_BAD_ALGID}, // other algorithm
        {8, 16, 44, NTE_BAD_LEN},     // key length 16
        {0, PLAINTEXTKEYBLOB, 43, NTE_BAD_LEN},
    };
    for (const Case& c : cases) {
        BYTE blob[44];
        std::memcpy(blob, good, sizeof blob);
        blob[c.offset] = c.value;
        HCRYPTKEY key = nullptr;
        EXPECT_FALSE(CryptImportKey(prov, blob, c.length, nullptr, 0, &key));
        EXPECT_EQ(CryptGetLastError(), c.error);
        EXPECT_EQ(key, nullptr);
    }
    CryptReleaseContext(prov, 0);
}

// An unknown provider type and a named container together with CRYPT_VERIFYCONTEXT are both
// refused, and neither call may leave a handle behind.
TEST(CryptoApi, AcquireNeedsAVerifyContextOfAKnownType) {
    HCRYPTPROV prov = nullptr;
    EXPECT_FALSE(CryptAcquireContextW(&prov, nullptr, nullptr, 99, CRYPT_VERIFYCONTEXT));
    EXPECT_FALSE(CryptAcquireContextW(&prov, L"container", nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(prov, nullptr);
}

// Returns the digest and checks the rules for reading it on the way. The provider type must
// support the algorithm, or creating the hash fails.
std::vector<BYTE> HashWith(ALG_ID alg, DWORD provType, const std::string& text) {
    HCRYPTPROV prov = nullptr;
    HCRYPTHASH hash = nullptr;
    EXPECT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, provType, CRYPT_VERIFYCONTEXT));
    EXPECT_TRUE(CryptCreateHash(prov, alg, nullptr, 0, &hash));
    EXPECT_TRUE(
        CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), 0));
    DWORD size = 0, sizeLen = sizeof size;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLen, 0));
    std::vector<BYTE> out(size);
    // One byte too few, 31 for SHA-256: the call must fail, report the needed 32 in the same
    // variable and leave the hash readable for the next call.
    DWORD small = size - 1;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, out.data(), &small, 0));
    EXPECT_EQ(CryptGetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(small, size);
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, out.data(), &size, 0));
    EXPECT_FALSE(CryptHashData(hash, reinterpret_cast<const BYTE*>("x"), 1, 0))
        << "finished hash takes no data";
    CryptDestroyHash(hash);
    CryptReleaseContext(prov, 0);
    return out;
}

TEST(CryptoApi, HashesMatchOpenSsl) {
    // Covers a hash that gets no bytes, one short block, and 1000 bytes that span many 64-byte
    // blocks.
    for (const std::string& text : {std::string(), std::string("abc"), std::string(1000, 'z')}) {
        std::vector<BYTE> sha(32), md5(16);
        EVP_Digest(text.data(), text.size(), sha.data(), nullptr, EVP_sha256(), nullptr);
        EVP_Digest(text.data(), text.size(), md5.data(), nullptr, EVP_md5(), nullptr);
        EXPECT_EQ(HashWith(CALG_SHA_256, PROV_RSA_AES, text), sha);
        EXPECT_EQ(HashWith(CALG_MD5, PROV_RSA_FULL, text), md5);
    }
}

// HashWith creates the same hash under PROV_RSA_AES, so the provider type alone causes this
// refusal, and it comes at creation, before any data.
TEST(CryptoApi, Sha256NeedsTheAesProvider) {
    HCRYPTPROV prov = nullptr;
    HCRYPTHASH hash = nullptr;
    ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_FALSE(CryptCreateHash(prov, CALG_SHA_256, nullptr, 0, &hash));
    EXPECT_EQ(CryptGetLastError(), NTE_BAD_ALGID);
    CryptReleaseContext(prov, 0);
}

} // namespace
