/*
 * Computes with OpenSSL what the device code should produce, so that tests compare two separate
 * implementations. The token is built from two MD5 digests and a checksum, and mode 4 uses a
 * SHA-256 digest in hex. For the opposite direction, a decimal salt is encrypted and laid out as a
 * device would send it.
 */
#pragma once
// Independent computations of the credentials with OpenSSL, for comparison with the device code.
#include "DeviceTestSupport.h"

#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

namespace devtest {

inline std::string Md5(const std::string& data) {
    // The digest is raw bytes and may contain a NUL, so the string below is built with its length.
    unsigned char d[16];
    EVP_Digest(data.data(), data.size(), d, nullptr, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(d), 16);
}

// The record is 16 bytes of the first digest, 5 of the second, the salt, a 1 and the checksum: 24
// bytes, which base64 turns into exactly 32 characters without padding.
inline std::string RefToken(const std::string& password, BYTE salt, const std::string& c = kToken) {
    std::string head = password + c + static_cast<char>(salt);
    std::string d1 = Md5(head);
    std::string d2 = Md5(head + d1);
    std::string record = d1 + d2.substr(0, 5) + static_cast<char>(salt) + '\x01';
    unsigned sum = 0;
    // Read as unsigned char so that bytes above 127 add their full value.
    for (unsigned char ch : record)
        sum += ch;
    // Brings the sum of all 24 bytes to 255 modulo 256.
    record += static_cast<char>(255 - sum % 256);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, reinterpret_cast<const unsigned char*>(record.data()), 24);
    return std::string(reinterpret_cast<char*>(out), n);
}

inline std::string RefSha256Hex(const std::string& data) {
    unsigned char d[32];
    EVP_Digest(data.data(), data.size(), d, nullptr, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned char b : d) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

inline std::string AesEncrypt(const std::string& plain, bool pad = true) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Padding adds at most one block of 16 bytes, so 32 more leaves room.
    std::vector<unsigned char> out(plain.size() + 32);
    int n = 0, tail = 0;
    // AES-256-CBC reads 32 bytes of key and 16 of IV from these texts, whatever their length.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(kKeyText),
                       reinterpret_cast<const unsigned char*>(kIvText));
    // Without padding the plaintext must be a multiple of 16 bytes.
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // For "123" the update gives 0 bytes and the final call 16.
    return std::string(reinterpret_cast<char*>(out.data()), n + tail);
}

// The Salt TLV value a device sends in modes 1 to 3: the ciphertext as upper-case hex pairs,
// last byte first, then a NUL.
inline std::string SaltTlvText(const std::string& cipher, bool nul = true) {
    std::string text;
    char two[3];
    // The bytes 01 AB become "AB01": their order is reversed, but not the two digits of a pair.
    for (auto it = cipher.rbegin(); it != cipher.rend(); ++it) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(*it));
        text += two;
    }
    if (nul)
        text += '\0';
    return text;
}

inline std::string SaltTlvFor(const std::string& decimal) {
    return SaltTlvText(AesEncrypt(decimal));
}

} // namespace devtest
