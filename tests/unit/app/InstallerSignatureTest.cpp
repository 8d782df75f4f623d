#include "app/InstallerSignature.h"
#include "tests/unit/app/SigningKey.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallerSignature, Cases) {
    SigningKey key, other;
    const std::string installer = "#!/bin/sh\necho installed\n";
    const std::string good = key.Sign(installer);
    std::string flipped = good;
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
        std::wstring why;
        EXPECT_EQ(InstallerSignature::Verify(c.key, c.data, c.signature, why), c.valid) << c.what;
        EXPECT_EQ(why.empty(), c.valid) << c.what;
    }
}

} // namespace
