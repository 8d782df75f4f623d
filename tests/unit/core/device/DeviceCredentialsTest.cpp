/*
 * Checks how a device's salt is deciphered and how its password becomes the credential of a
 * request, the credential of a reply and the Password TLV, for each security mode. The fixture
 * puts one device into a fake core, and get_key and get_passwd find it there by address. Expected
 * values come from CryptoReference.h or are worked out by hand. The salt has to be set and
 * deciphered before a salted credential is asked for, and the response phase decides which
 * password and salt get_key uses.
 */
#include "core/device/DeviceCredentials.h"
#include "core/device/OdpTlvHandlers.h"

#include "CryptoReference.h"

#include <gtest/gtest.h>

#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"

#include <atomic>
#include <cstdlib>

namespace {

using namespace devtest;

// Differs from kDest in the last byte, so a lookup by one address cannot succeed through the
// other.
const BYTE kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const BYTE kDest[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
const std::string kRawDraw = "Zz09Yy8X"; // what a password change writes into the raw salt

struct Credentials : ::testing::Test {
    // The members depend on their order: the configuration is in place before the core and its
    // device are made, and dev refers into core.
    ScopedSiteConfig config;
    FakeCore core;
    ovDevice& dev = core.Add(kMac, kDest);

    void SetSaltTlv(const std::string& value) {
        // Passed with its length because the value may contain a NUL or be empty.
        dev.SetSaltBuffer(reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size()));
    }
    // Sets the response phase and leaves it set, so a caller that goes on with something else
    // after a reply has to clear it.
    std::string Key(bool reply) {
        if (reply)
            dev.SetRespPhase();
        else
            dev.ClearRespPhase();
        std::uint8_t key[255];
        // Filled with a value other than 0, so that the check of the tail proves that get_key
        // cleared it.
        std::memset(key, 0xAA, sizeof key);
        // A value get_key has to replace; left as it is, it would not pass for a length.
        std::uint32_t length = 999;
        EXPECT_EQ(get_key(kDest, &length, key), 0);
        for (std::uint32_t i = length; i < 255; ++i)
            EXPECT_EQ(key[i], 0) << "credential buffer zeroed behind";
        return std::string(reinterpret_cast<char*>(key), length);
    }
    // The return code goes to result when asked for, since the length alone does not tell a
    // refusal from an empty value.
    std::string PasswordTlv(int* result = nullptr) {
        std::uint8_t value[255];
        std::memset(value, 0xAA, sizeof value);
        std::uint8_t length = 0xEE;
        odp_exchange_t x = Exchange(kDest);
        int r = get_passwd(23, &length, value, &x);
        if (result)
            *result = r;
        return std::string(reinterpret_cast<char*>(value), length);
    }
};

// For every mode: request and reply credential, Password TLV of a password change, deciphered salt,
// all computed again from OpenSSL primitives.
TEST_F(Credentials, EveryModeAgreesWithAnIndependentComputation) {
    const std::string pw = "Secret-1", npw = "Changed-22";
    // 17 bytes with the NUL, which belongs to the salt and is hashed with the rest.
    const std::string mode4Salt = std::string("s4ltBYTESfromDEV") + '\0';
    // The low byte of word is the mode. The request uses the old password throughout. In the
    // reply, mode 1 repeats the old token, modes 2 and 3 make one from the new password and new
    // salt, and modes 0 and 4 take the new password. The TLV is a token in mode 2, raw salt,
    // password and NUL in mode 4, and the plain password in the others.
    struct Case {
        DWORD word;
        std::string saltTlv;
        bool decrypts;
        std::string request, reply, passwordTlv;
    } cases[] = {
        {0x0000, "", false, pw, npw, npw},
        {0x0101, SaltTlvFor("123"), true, RefToken(pw, 123), RefToken(pw, 123), npw},
        {0x0202, SaltTlvFor("123"), true, RefToken(pw, 123), RefToken(npw, 77), RefToken(npw, 77)},
        {0x0303, SaltTlvFor("123"), true, RefToken(pw, 123), RefToken(npw, 77), npw},
        {0x0004, mode4Salt, false, RefSha256Hex(mode4Salt + pw), RefSha256Hex(kRawDraw + npw),
         kRawDraw + npw + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        dev.SetPwdSecurity(c.word);
        dev.SetPassword(text::FromLatin1(pw));
        dev.SetNewPassword(text::FromLatin1(npw));
        // Clears what the previous case left, so that a 123 found later was deciphered in this
        // one.
        dev.SetSalt(0);
        dev.SetNewSalt(0);
        SetSaltTlv(c.saltTlv);

        DWORD mode = 99;
        EXPECT_EQ(DecryptDeviceSalt(dev, &mode), c.decrypts);
        EXPECT_EQ(mode, c.word & 0xFF);
        // Expected to carry the deciphered salt over into the new salt as well.
        UpdateDeviceSalt(dev);
        if (c.decrypts) {
            EXPECT_EQ(dev.GetSalt(), 123);
            EXPECT_EQ(dev.GetNewSalt(), 123);
        }
        // The password change: a new salt (modes 1-3) or raw salt draw (mode 4).
        dev.SetNewSalt(77);
        if (mode == 4) {
            auto raw = dev.GetRawSalt();
            EXPECT_EQ(std::string(raw.begin(), raw.begin() + mode4Salt.size()), mode4Salt)
                << "mode 4 takes the Salt TLV value as raw salt";
            // Replaces the raw salt with the new draw. The request checked next must still hash
            // the salt received in the TLV, and the reply the 8 new bytes without the rest of the
            // old 17.
            dev.SetRawSalt(reinterpret_cast<const BYTE*>(kRawDraw.data()), 8);
        }

        EXPECT_EQ(Key(false), c.request);
        EXPECT_EQ(Key(true), c.reply);
        // Key(true) has left the response phase set; the Password TLV and the next case start
        // without it.
        dev.ClearRespPhase();
        int result = -5;
        EXPECT_EQ(PasswordTlv(&result), c.passwordTlv);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(Credentials, GoldenValues) {
    BYTE zeros[23] = {}, ones[23];
    std::memset(ones, 1, sizeof ones);
    // 23 zeros sum to 0 and give 255. 23 ones sum to 23 and give 255 - 23 = 232, which is 0xE8.
    EXPECT_EQ(TokenChecksum(zeros), 0xFF);
    EXPECT_EQ(TokenChecksum(ones), 0xE8);

    // 32 characters and the NUL; the returned length does not count the NUL.
    char token[33];
    EXPECT_EQ(MakeSaltedToken("admin", 200, token), 32u);
    EXPECT_EQ(std::string(token), RefToken("admin", 200));
    EXPECT_EQ(token[32], '\0');

    // A word not known yet keys with the password text.
    dev.SetPassword(L"plain");
    dev.SetPwdSecurity(0xFFFF);
    EXPECT_EQ(Key(false), "plain");

    // Mode 4 with a 10-character password: 8 + 10 + 1 bytes.
    dev.SetPwdSecurity(0x0004);
    dev.SetNewPassword(L"0123456789");
    EXPECT_EQ(PasswordTlv().size(), 19u);

    // Decimal plaintexts: 300 keeps its low byte, letters give 0.
    dev.SetPwdSecurity(0x0101);
    // Leading blanks are skipped, -1 becomes 255 as a byte, and reading stops at the first
    // character that is no digit, so "12x9" gives 12. 300 gives 300 - 256 = 44.
    struct {
        const char* plain;
        int salt;
    } plains[] = {{"300", 44}, {"abc", 0}, {"  -1", 255}, {"12x9", 12}, {"7", 7}};
    for (const auto& p : plains) {
        SetSaltTlv(SaltTlvFor(p.plain));
        DWORD mode = 0;
        ASSERT_TRUE(DecryptDeviceSalt(dev, &mode)) << p.plain;
        EXPECT_EQ(dev.GetSalt(), p.salt) << p.plain;
    }
}

TEST_F(Credentials, SaltTextLayouts) {
    dev.SetPwdSecurity(0x0101);
    DWORD mode = 0;
    std::string cipher = AesEncrypt("123"); // 16 bytes
    std::string text = SaltTlvText(cipher);
    // 16 bytes make 32 hex digits, and the NUL is the 33rd character.
    ASSERT_EQ(text.size(), 33u);
    SetSaltTlv(text);
    EXPECT_TRUE(DecryptDeviceSalt(dev, &mode));
    EXPECT_EQ(dev.GetSalt(), 123);

    // 34 bytes without NUL: pairs start at position 1; the first and last characters are unused.
    dev.SetSalt(9);
    // G is no hex digit, so the right salt shows that neither end was read as part of a pair.
    SetSaltTlv("G" + SaltTlvText(cipher, false) + "G");
    EXPECT_TRUE(DecryptDeviceSalt(dev, &mode));
    EXPECT_EQ(dev.GetSalt(), 123);

    // Nothing received: no ciphertext, no decryption, salt 0.
    dev.SetSalt(9);
    SetSaltTlv("");
    EXPECT_FALSE(DecryptDeviceSalt(dev, &mode));
    EXPECT_EQ(dev.GetSalt(), 0);
    dev.SetSalt(9);
    // A lone NUL counts as no ciphertext, just like an empty value.
    SetSaltTlv(std::string(1, '\0'));
    EXPECT_FALSE(DecryptDeviceSalt(dev, &mode));
    EXPECT_EQ(dev.GetSalt(), 0);
}

TEST_F(Credentials, FailedDecryptionKeepsTheNewSalt) {
    dev.SetPwdSecurity(0x0502); // IV row 5 does not exist
    dev.SetNewSalt(31);
    SetSaltTlv(SaltTlvFor("123"));
    UpdateDeviceSalt(dev);
    // The failure sets the salt to 0 but must not carry that 0 over into the new salt.
    EXPECT_EQ(dev.GetSalt(), 0);
    EXPECT_EQ(dev.GetNewSalt(), 31);
}

TEST_F(Credentials, ModesZeroAndFourDoNotDecrypt) {
    // 0xFFFF and 0x0105 have a low byte that is none of the modes 0 to 4; both are reported as
    // mode 0.
    for (DWORD word : {0x0000u, 0x0004u, 0xFFFFu, 0x0105u}) {
        dev.SetPwdSecurity(word);
        dev.SetSalt(5);
        DWORD mode = 9;
        EXPECT_FALSE(DecryptDeviceSalt(dev, &mode)) << word;
        EXPECT_EQ(mode, word == 0x0004u ? 4u : 0u) << word;
        // Unlike a mode 1 device without ciphertext, whose salt is set to 0.
        EXPECT_EQ(dev.GetSalt(), 5) << "salt untouched";
    }
}

TEST_F(Credentials, ModeFourWithoutSaltKeepsTheRawSalt) {
    dev.SetPwdSecurity(0x0004);
    const BYTE raw[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    dev.SetRawSalt(raw, 8);
    UpdateDeviceSalt(dev); // no Salt TLV has come yet
    // The received value is still empty and must not overwrite the raw salt.
    EXPECT_EQ(std::memcmp(dev.GetRawSalt().data(), raw, 8), 0);
}

TEST_F(Credentials, LengthLimitsOfPasswords) {
    dev.SetPwdSecurity(0);
    dev.SetPassword(std::wstring(300, L'p'));
    // As plain text a password is cut to 253 bytes, both here and in the Password TLV of mode 0.
    EXPECT_EQ(Key(false).size(), 253u);
    dev.SetNewPassword(std::wstring(300, L'n'));
    EXPECT_EQ(PasswordTlv().size(), 253u);

    dev.SetPwdSecurity(0x0004);
    dev.SetNewPassword(std::wstring(300, L'n'));
    std::string tlv = PasswordTlv();
    // 8 + 246 + 1 is the most that the one-byte length can express, so the password gives way and
    // the NUL stays.
    EXPECT_EQ(tlv.size(), 255u) << "8 salt bytes, 246 characters, NUL";
    EXPECT_EQ(tlv.back(), '\0');

    dev.SetPassword(std::wstring(5000, L'p'));
    // In mode 4 the password goes into a digest, so the limit of 253 does not apply to it.
    EXPECT_EQ(Key(false), RefSha256Hex(std::string(4095, 'p'))) << "no salt received, 4095 characters";
}

TEST_F(Credentials, PasswordsWithoutAn8BitFormAreRefusedNotChanged) {
    // One word for each way of using the password: plain, in a token and in a digest.
    for (DWORD word : {0x0000u, 0x0202u, 0x0004u}) {
        SCOPED_TRACE(word);
        dev.SetPwdSecurity(word);
        dev.SetNewPassword(L"p\u0142aski"); // ł has no 8-bit form
        int result = 0;
        EXPECT_EQ(PasswordTlv(&result).size(), 0u);
        EXPECT_EQ(result, -1);

        // The request uses the current password, so this one needs a character without an 8-bit
        // form too.
        dev.SetPassword(L"\u20ACuro");
        dev.ClearRespPhase();
        std::uint8_t key[255];
        std::uint32_t length = 7;
        // get_key reports a refusal with 1 and get_passwd with -1; both set the length to 0.
        EXPECT_EQ(get_key(kDest, &length, key), 1);
        EXPECT_EQ(length, 0u);
    }
    dev.SetNewPassword(L"caf\u00E9!"); // é is Latin-1
    dev.SetPwdSecurity(0);
    // One byte for U+00E9, not the two of UTF-8.
    EXPECT_EQ(PasswordTlv(), "caf\xE9!");
}

// A token constant that no device can share gives no salted credential: the requests of modes 1
// to 3 are not sent at all. Modes 0 and 4 do not use it.
TEST(CredentialsWithoutTokenConstant, ModesOneToThreeSendNothing) {
    // The literals are split because a hex escape would take the letters c, d and a, b as further
    // digits. The third constant has five characters and is refused for the first of them.
    const std::string constants[] = {"DEMO-TOKEN-CONSTANT", "ab\xE9" "cd", "\xE2\x82\xAC" "abcd", "abcd", ""};
    for (const std::string& constant : constants) {
        SCOPED_TRACE(constant);
        // Made anew for each constant, and before the core that works under it.
        ScopedSiteConfig config(kKeyText, kIvText, constant);
        FakeCore core;
        ovDevice& dev = core.Add(kMac, kDest);
        dev.SetPassword(L"Secret-1");
        dev.SetNewPassword(L"Changed-22");
        dev.ClearRespPhase();
        for (DWORD word : {0x0000u, 0x0101u, 0x0202u, 0x0303u, 0x0004u}) {
            SCOPED_TRACE(word);
            dev.SetPwdSecurity(word);
            // Modes 1 to 3, whose request credential is a token.
            const bool salted = (word & 0xFF) >= 1 && (word & 0xFF) <= 3;
            std::uint8_t key[255];
            std::uint32_t length = 7;
            EXPECT_EQ(get_key(kDest, &length, key), salted ? 1 : 0);
            EXPECT_EQ(length == 0, salted);
            char token[33];
            // Does not depend on the mode: without a usable constant it returns 0 and leaves an
            // empty text for each word.
            EXPECT_EQ(MakeSaltedToken("Secret-1", 5, token), 0u);
            EXPECT_EQ(token[0], '\0');

            // Drops the frames of the previous word, so that the count below belongs to this
            // request.
            core.frames.clear();
            const std::uint8_t serial[] = {41};
            // Without a credential the request fails with 255 before a frame reaches the core.
            EXPECT_EQ(odp_get_request(dev.GetOdpCtx(), kDest, serial, 1), salted ? 255 : 0);
            EXPECT_EQ(core.frames.size(), salted ? 0u : 1u);
        }
        // The Password TLV of mode 2 is itself a token.
        dev.SetPwdSecurity(0x0202);
        std::uint8_t value[255];
        std::uint8_t vlen = 9;
        odp_exchange_t x = Exchange(kDest);
        // The length was 9 before the call; it must be 0 afterwards, so that no part of value is
        // taken for a password.
        EXPECT_EQ(get_passwd(23, &vlen, value, &x), -1);
        EXPECT_EQ(vlen, 0);
    }
}

TEST_F(Credentials, KeyLookupByDestinationThenOwnAddress) {
    dev.SetPassword(L"pw-x");
    dev.SetPwdSecurity(0);
    std::uint8_t key[255];
    std::uint32_t length = 0;
    EXPECT_EQ(get_key(kMac, &length, key), 0) << "found by its own address";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), length), "pw-x");
    const BYTE other[6] = {9, 9, 9, 9, 9, 9};
    // Set to something else than 0, to show that a failed lookup clears it.
    length = 5;
    EXPECT_EQ(get_key(other, &length, key), 1);
    EXPECT_EQ(length, 0u);
    std::uint8_t value[255];
    std::uint8_t vlen = 3;
    odp_exchange_t x = Exchange(other);
    EXPECT_EQ(get_passwd(23, &vlen, value, &x), -1);
    EXPECT_EQ(vlen, 0);
}

TEST(RandomByteExcept, NeverZeroNorTheCurrentByte) {
    // Each reading moves the clock on by 1000, so a wait measured with it is over at the next
    // reading.
    std::atomic<std::uint64_t> now{0};
    tick::SetSource([&] { return now += 1000; }); // each sleep ends at once
    // A fixed seed makes the draws the same in each run.
    std::srand(7);
    // 1 and 254 are the ends of the permitted range and 5 lies inside it; 300 draws for each give
    // an excluded value a fair chance to appear.
    for (BYTE current : {BYTE{5}, BYTE{1}, BYTE{254}}) {
        for (int i = 0; i < 300; ++i) {
            BYTE out = 0;
            RandomByteExcept(current, &out);
            ASSERT_NE(out, 0);
            ASSERT_NE(out, current);
            ASSERT_LE(out, 254);
        }
    }
    // The source refers to the local variable now, so it must be replaced before the test returns.
    tick::ResetSource();
}

} // namespace
