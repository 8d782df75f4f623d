/*
 * Checks that Verify accepts an installer only with the matching key, the exact bytes and an
 * intact signature. The first test makes fresh keys and walks a table where each bad row spoils
 * one input of a good triple. The second reads the public key from etc/tul.conf, signs with the
 * private key from the fixtures through OpenSSL itself, and needs the two to fit.
 */
#include "app/InstallerSignature.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/app/SigningKey.h"

#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace {

TEST(InstallerSignature, Cases) {
    SigningKey key, other;
    const std::string installer = "#!/bin/sh\necho installed\n";
    const std::string good = key.Sign(installer);
    std::string flipped = good;
    // Flips a single bit and keeps the length, so this row cannot be refused for its size alone.
    flipped[10] ^= 0x01;
    const SigningKey rsa(1024);
    struct Case {
        const char* what;
        std::wstring key;
        std::string data, signature;
        bool valid;
    };
    const Case cases[] = {
        {"signed bytes", key.PublicText(), installer, good, true},
        {"an empty file, signed", key.PublicText(), "", key.Sign(""), true},
        {"one byte changed", key.PublicText(), installer + " ", good, false},
        {"one signature bit changed", key.PublicText(), installer, flipped, false},
        {"another key's signature", key.PublicText(), installer, other.Sign(installer), false},
        {"a short signature", key.PublicText(), installer, good.substr(0, 63), false},
        {"a long signature", key.PublicText(), installer, good + "x", false},
        {"no signature", key.PublicText(), installer, "", false},
        {"no key", L"", installer, good, false},
        {"a key that is not base64", L"not a key!", installer, good, false},
        {"a cut key", key.PublicText().substr(0, 40), installer, good, false},
        {"an RSA key", rsa.PublicText(), installer, good, false},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a reason left by an earlier refusal cannot stand in for a
        // missing one.
        std::wstring why;
        EXPECT_EQ(InstallerSignature::Verify(c.key, c.data, c.signature, why), c.valid) << c.what;
        // The reason is empty exactly when the signature is accepted.
        EXPECT_EQ(why.empty(), c.valid) << c.what;
    }
}

// The key etc/tul.conf ships is the public half of the tests' key, in the form the site reads.
TEST(InstallerSignature, ShippedKeyIsTheTestKey) {
    // Without TUL_SOURCE_DIR the test must run from the top of the source tree.
    const std::string source = std::getenv("TUL_SOURCE_DIR") ? std::getenv("TUL_SOURCE_DIR") : ".";
    std::ifstream conf(source + "/etc/tul.conf");
    std::wstring shipped;
    // rfind at position 0 is a prefix test, and 19 is the length of "InstallerPublicKey=". If the
    // key occurs twice, the last line wins.
    for (std::string line; std::getline(conf, line);)
        if (line.rfind("InstallerPublicKey=", 0) == 0) shipped = text::FromUtf8(line.substr(19));
    ASSERT_FALSE(shipped.empty());
    std::FILE* pem = std::fopen((source + "/tests/fixtures/update/installer-test-key.pem").c_str(), "r");
    ASSERT_NE(pem, nullptr);
    EVP_PKEY* key = PEM_read_PrivateKey(pem, nullptr, nullptr, nullptr);
    std::fclose(pem);
    ASSERT_NE(key, nullptr);
    const std::string data = "#!/bin/sh\necho hi\n";
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string sig(64, '\0');
    size_t size = sig.size();
    // No digest is named: the key's own scheme takes the whole message in the one EVP_DigestSign
    // call below, and size goes in as the room in sig.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    std::wstring why;
    EXPECT_TRUE(InstallerSignature::Verify(shipped, data, sig, why)) << text::ToUtf8(why);
}

} // namespace
