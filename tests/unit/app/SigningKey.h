#pragma once
// A fresh Ed25519 key pair for a test: the public half in the site file's form, and signing.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

class SigningKey {
public:
    SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    // A key of another kind: RSA of that many bits.
    explicit SigningKey(size_t rsaBits) : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", rsaBits)) {}
    ~SigningKey() { EVP_PKEY_free(m_key); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The base64 line of the public key's PEM form.
    std::wstring PublicText() const {
        unsigned char* der = nullptr;
        const int n = i2d_PUBKEY(m_key, &der);
        std::string b64(size_t(4 * ((n + 2) / 3)), '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), der, n);
        OPENSSL_free(der);
        return std::wstring(b64.begin(), b64.end());
    }
    std::string Sign(const std::string& data) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t size = 64;
        std::string sig(size, '\0');
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(ctx);
        sig.resize(size);
        return sig;
    }

    // The release signature of an installer published as object ("tul/1.2.3/next"): the
    // object's name, a line feed, the installer's bytes.
    std::string SignInstaller(const std::string& object, const std::string& installer) const {
        return Sign(object + "\n" + installer);
    }

private:
    EVP_PKEY* m_key = nullptr;
};
