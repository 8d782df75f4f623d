/*
 * Wraps OpenSSL's one-shot digests, HMAC, RC4 and AES behind byte vectors and adds the Base64 and
 * hex text forms. The two ciphers throw when OpenSSL reports a failure, while Base64Decode returns
 * an empty optional for bad text. RC4 alone depends on shared state, a provider object built on
 * its first use and kept until exit.
 */
#include "tools/odp-sim/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>

namespace odpsim {
namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// RC4 lives in OpenSSL's legacy provider; loaded once, released at exit.
class Rc4Provider {
public:
    // Loading a provider explicitly stops OpenSSL from loading its default one by itself, so both
    // are loaded here; otherwise MD5, SHA and AES could no longer be found.
    Rc4Provider()
        : m_legacy(OSSL_PROVIDER_load(nullptr, "legacy")), m_default(OSSL_PROVIDER_load(nullptr, "default")),
          m_cipher(EVP_CIPHER_fetch(nullptr, "RC4", nullptr)) {}
    // The cipher goes first because its code belongs to the legacy provider.
    ~Rc4Provider() {
        EVP_CIPHER_free(m_cipher);
        if (m_legacy) OSSL_PROVIDER_unload(m_legacy);
        if (m_default) OSSL_PROVIDER_unload(m_default);
    }
    const EVP_CIPHER* Cipher() const {
        // A failed fetch is reported here, not in the constructor, so each later RC4 call throws
        // the same error without loading again.
        if (!m_cipher) throw std::runtime_error("RC4 not available (OpenSSL legacy provider)");
        return m_cipher;
    }

private:
    OSSL_PROVIDER* m_legacy;
    OSSL_PROVIDER* m_default;
    EVP_CIPHER* m_cipher;
};

const EVP_CIPHER* Rc4Cipher() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together.
    static const Rc4Provider provider;
    return provider.Cipher();
}

// N must equal the digest length of md, since EVP_Digest writes that many bytes whatever the array
// holds.
template <size_t N>
std::array<std::uint8_t, N> Digest(const EVP_MD* md, const Bytes& data) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr);
    return out;
}

} // namespace

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::array<std::uint8_t, 20> HmacSha1(const Bytes& key, const std::uint8_t* data, size_t n) {
    std::array<std::uint8_t, 20> out{};
    unsigned int len = 0;
    // data() of an empty vector may be null, so an empty key is passed as a valid address with
    // length 0.
    static const std::uint8_t none = 0;
    HMAC(EVP_sha1(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), data, n, out.data(), &len);
    return out;
}

std::array<std::uint8_t, 16> Md5(const Bytes& data) { return Digest<16>(EVP_md5(), data); }
std::array<std::uint8_t, 32> Sha256(const Bytes& data) { return Digest<32>(EVP_sha256(), data); }

Bytes Rc4(const Bytes& key, const Bytes& data) {
    const Bytes k = key.empty() ? Bytes{0} : key;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    Bytes out(data.size() + 16);
    int len = 0, fin = 0;
    // The cipher is set before the key because RC4 takes keys of varying length: the length must
    // be in place before the key bytes are read.
    if (!ctx || !EVP_EncryptInit_ex2(ctx.get(), Rc4Cipher(), nullptr, nullptr, nullptr) ||
        !EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(k.size())) ||
        !EVP_EncryptInit_ex2(ctx.get(), nullptr, k.data(), nullptr, nullptr) ||
        !EVP_EncryptUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())) ||
        !EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &fin))
        throw std::runtime_error("RC4 failed");
    out.resize(static_cast<size_t>(len + fin));
    return out;
}

Bytes Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    // Only the minimum is checked; of a longer key or iv OpenSSL reads the first 32 or 16 bytes.
    if (key.size() < 32 || iv.size() < 16) throw std::runtime_error("AES key or IV too short");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough: 16 bytes of input give 32 of
    // output.
    Bytes out(plain.size() + 32);
    int len = 0, fin = 0;
    if (!ctx || !EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) ||
        !EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain.data(), static_cast<int>(plain.size())) ||
        !EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &fin))
        throw std::runtime_error("AES failed");
    out.resize(static_cast<size_t>(len + fin));
    return out;
}

std::string Base64(const Bytes& data) {
    // Every started group of 3 bytes gives 4 characters, plus the NUL that EVP_EncodeBlock
    // appends: 24 bytes need 32 + 1.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<Bytes> Base64Decode(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" returns 3, and taking off the two "="
    // leaves the 1 real byte.
    size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string Hex(const std::uint8_t* data, size_t n, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

} // namespace odpsim
