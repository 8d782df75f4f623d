/*
 * Checks an Ed25519 signature over a block of bytes with OpenSSL. Verify turns the key text into
 * DER bytes and then into a key object, checks the signature's length and verifies in one call;
 * the step that fails sets the reason. Owning pointers hold the key and the context, so each
 * return path frees them.
 */
#include "app/InstallerSignature.h"

#include "platform/win32/TextCodec.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <vector>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The DER bytes of one base64 line; empty when it is not base64.
std::vector<unsigned char> DecodeBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return {};
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return {};
    size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here: a 44-byte key is 60
    // characters with one "=", which decode to 45 bytes, less 1.
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::unique_ptr<EVP_PKEY, KeyFree> ReadKey(std::wstring_view text) {
    const std::vector<unsigned char> der = DecodeBase64(text::ToUtf8(text));
    const unsigned char* p = der.data();
    std::unique_ptr<EVP_PKEY, KeyFree> key(der.empty() ? nullptr : d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    // d2i_PUBKEY moves p past what it parsed, so bytes left over after the key refuse it, as does
    // another key type.
    if (!key || p != der.data() + der.size() || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

} // namespace

bool InstallerSignature::Verify(std::wstring_view publicKey, std::string_view data, std::string_view signature,
                                std::wstring& why) {
    auto key = ReadKey(publicKey);
    if (!key) {
        why = L"the installer public key is not an Ed25519 public key";
        return false;
    }
    if (signature.size() != kSignatureSize) {
        why = L"the signature is not 64 bytes long";
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so the digest stays null and the data goes in whole. Only 1
    // means valid; errors may be negative.
    const bool valid =
        ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    if (!valid) why = L"the signature does not match the installer";
    return valid;
}
