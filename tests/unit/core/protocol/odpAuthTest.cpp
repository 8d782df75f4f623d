/*
 * Checks how a PDU is authenticated and how TLV values are enciphered, with OpenSSL computing the
 * expected HMAC and RC4 results. A test puts a key or a failure into g_key, passes TestKey as the
 * key callback, and afterwards reads from g_key which MAC was asked for. The callback gets no user
 * pointer, hence the global; the fixture resets it before each test. Pdu() leaves the
 * authentication field zero, which is the form the HMAC is taken over.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "Hex.h"

#include "core/protocol/odp_auth.h"
#include "core/protocol/odp_frame.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rc4.h>

#include <cstring>

namespace {

using testhex::Hex;

// The first three fields steer TestKey; the last two record what it was given on its latest call.
struct KeyState {
    int result = 0;
    std::vector<std::uint8_t> key;
    std::uint32_t reportedLength = 0xFFFFFFFF; // the key's own length unless set
    std::vector<std::uint8_t> askedMac;
    std::vector<std::uint8_t> bufferSeen; // the buffer as the callback got it
} g_key;

// Stands in for the device's key lookup: 0 means success, anything else failure. It copies
// g_key.key without a bound, so a test's key must not exceed ODP_KEY_MAX; to claim a longer one,
// set reportedLength instead.
int TestKey(const std::uint8_t* mac, std::uint32_t* length, std::uint8_t* key) {
    g_key.askedMac.assign(mac, mac + 6);
    // Taken before the key is written, so it shows how the caller prepared the buffer.
    g_key.bufferSeen.assign(key, key + ODP_KEY_MAX);
    if (*length != 0) return 99; // the length must be 0 on entry
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (!g_key.key.empty()) std::memcpy(key, g_key.key.data(), g_key.key.size());
    *length = g_key.reportedLength == 0xFFFFFFFF ? static_cast<std::uint32_t>(g_key.key.size())
                                                 : g_key.reportedLength;
    return g_key.result;
}

const std::uint8_t kMac[6] = {0x02, 0, 0, 0, 0, 0x01};

// A 34-byte header with code 0x4005, then type 41 with length 3 and the value 'S', 'N', 0, then
// the two zero bytes of the End TLV. That makes 41 bytes; one zero byte follows.
std::vector<std::uint8_t> Pdu() {
    std::vector<std::uint8_t> p(42, 0);
    p[1] = 1;
    p[2] = 0x40;
    p[3] = 0x05;
    std::memcpy(p.data() + 4, kMac, 6);
    p[13] = 7;
    p[34] = 41;
    p[35] = 3;
    p[36] = 'S';
    p[37] = 'N';
    return p;
}

std::vector<std::uint8_t> OpenSslHmac(const std::vector<std::uint8_t>& key,
                                      const std::vector<std::uint8_t>& data) {
    std::uint8_t out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out, &len);
    return {out, out + len};
}

class OdpAuth : public ::testing::Test {
  protected:
    void SetUp() override { g_key = KeyState{}; }
};

TEST_F(OdpAuth, ComputeIsHmacOverThePduWithZeroField) {
    g_key.key = testhex::Text("device-credential");
    auto pdu = Pdu();
    std::uint8_t out[20];
    odp_compute_auth(TestKey, kMac, pdu.data(), static_cast<std::uint32_t>(pdu.size()), out);
    EXPECT_EQ(Hex(out, 20), Hex(OpenSslHmac(g_key.key, pdu)));
    EXPECT_EQ(g_key.askedMac, std::vector<std::uint8_t>(kMac, kMac + 6));
    EXPECT_EQ(g_key.bufferSeen, std::vector<std::uint8_t>(ODP_KEY_MAX, 0));

    // Filled in, the PDU verifies; computing again over the filled PDU gives the same value
    // because the check reads the field as zero.
    std::memcpy(pdu.data() + ODP_OFF_AUTH, out, 20);
    EXPECT_EQ(odp_verify_auth(TestKey, kMac, pdu.data(), static_cast<std::uint32_t>(pdu.size())), 0);
    EXPECT_EQ(std::memcmp(pdu.data() + ODP_OFF_AUTH, out, 20), 0);
    // Byte 40 lies behind the header, so this shows that the HMAC covers the TLVs too.
    pdu[40] ^= 1;
    EXPECT_NE(odp_verify_auth(TestKey, kMac, pdu.data(), static_cast<std::uint32_t>(pdu.size())), 0);
}

TEST_F(OdpAuth, EmptyKeyMeansZeroField) {
    auto pdu = Pdu();
    std::uint8_t out[20];
    // The 0xEE filling tells a field that was written with zeros from one that was never written.
    std::memset(out, 0xEE, sizeof out);
    odp_compute_auth(TestKey, kMac, pdu.data(), 42, out);
    EXPECT_EQ(Hex(out, 20), std::string(40, '0'));
    EXPECT_EQ(odp_verify_auth(TestKey, kMac, pdu.data(), 42), 0);
    // The last of the 20 bytes, so a comparison that stops early would miss it.
    pdu[ODP_OFF_AUTH + 19] = 1;
    EXPECT_NE(odp_verify_auth(TestKey, kMac, pdu.data(), 42), 0);
}

// A failing callback and a null one differ when computing: the first gives an error and leaves the
// output alone, the second succeeds with a zero field. Verifying refuses both, even though the
// PDU's own field is zero.
TEST_F(OdpAuth, FailingOrMissingKeyCallback) {
    auto pdu = Pdu();
    std::uint8_t out[20];
    std::memset(out, 0xEE, sizeof out);
    g_key.result = 1;
    EXPECT_NE(odp_compute_auth(TestKey, kMac, pdu.data(), 42, out), 0);
    EXPECT_EQ(Hex(out, 20), std::string(40, 'e')); // left as it was
    EXPECT_NE(odp_verify_auth(TestKey, kMac, pdu.data(), 42), 0);
    EXPECT_EQ(odp_compute_auth(nullptr, kMac, pdu.data(), 42, out), 0);
    EXPECT_EQ(Hex(out, 20), std::string(40, '0'));
    EXPECT_NE(odp_verify_auth(nullptr, kMac, pdu.data(), 42), 0);
    // A callback that claims more than the key buffer holds counts as failing.
    g_key = KeyState{};
    g_key.key = testhex::Text("k");
    g_key.reportedLength = 300;
    std::memset(out, 0xEE, sizeof out);
    EXPECT_NE(odp_compute_auth(TestKey, kMac, pdu.data(), 42, out), 0);
    EXPECT_EQ(Hex(out, 20), std::string(40, 'e'));
}

TEST_F(OdpAuth, VerifyRefusesAPduShorterThanTheHeader) {
    auto pdu = Pdu();
    // One byte less than the 34-byte header. The buffer really holds 42 bytes, so the refusal
    // rests on the length argument alone.
    EXPECT_NE(odp_verify_auth(TestKey, kMac, pdu.data(), 33), 0);
}

TEST_F(OdpAuth, Rc4TransformOfTheWholeValue) {
    std::uint8_t value[255], original[255], expected[255];
    // Eight letters, then zeros. The zeros turn into bare key stream, which shows that the whole
    // 255 bytes are transformed and not just the part in use.
    for (int i = 0; i < 255; ++i) value[i] = original[i] = static_cast<std::uint8_t>(i < 8 ? 'a' + i : 0);
    const std::uint8_t key[] = {1, 2, 3, 4, 5};
    RC4_KEY k;
    RC4_set_key(&k, 5, key);
    RC4(&k, 255, original, expected);
    ASSERT_EQ(odp_tlv_rc4(key, 5, value), 0);
    EXPECT_EQ(Hex(value, 255), Hex(expected, 255));
    // RC4 is its own inverse, but only if each call starts the stream anew; a state kept between
    // calls would not give the original back.
    ASSERT_EQ(odp_tlv_rc4(key, 5, value), 0);
    EXPECT_EQ(Hex(value, 255), Hex(original, 255));

    const std::uint8_t zeroKey[] = {0};
    std::uint8_t a[255], b[255];
    std::memcpy(a, original, 255);
    std::memcpy(b, original, 255);
    ASSERT_EQ(odp_tlv_rc4(zeroKey, 0, a), 0);
    ASSERT_EQ(odp_tlv_rc4(zeroKey, 1, b), 0);
    EXPECT_EQ(Hex(a, 255), Hex(b, 255));
}

// Enciphering asks for the key of the MAC passed in, here the receiver's, and deciphering for that
// of the own MAC. TestKey returns one key for both, so the round trip works and askedMac tells the
// two lookups apart.
TEST_F(OdpAuth, PasswordCipherAsksTheRightMac) {
    const std::uint8_t own[6] = {0x02, 0, 0, 0, 0, 0xAA};
    g_key.key = testhex::Text("cred");
    std::uint8_t value[255] = {'p', 'w', 'd', '1'};
    std::uint8_t original[255];
    std::memcpy(original, value, 255);
    ASSERT_EQ(odp_encrypt_password_tlv(TestKey, kMac, value), 0);
    EXPECT_EQ(g_key.askedMac, std::vector<std::uint8_t>(kMac, kMac + 6));
    EXPECT_NE(Hex(value, 255), Hex(original, 255));
    ASSERT_EQ(odp_decrypt_password_tlv(TestKey, own, value), 0);
    EXPECT_EQ(g_key.askedMac, std::vector<std::uint8_t>(own, own + 6));
    EXPECT_EQ(Hex(value, 255), Hex(original, 255));

    EXPECT_EQ(odp_encrypt_password_tlv(nullptr, kMac, value), 255);
    g_key.result = 1;
    EXPECT_EQ(odp_decrypt_password_tlv(TestKey, own, value), 255);
    // The failed call before this must leave the value as it was, not half transformed.
    EXPECT_EQ(Hex(value, 255), Hex(original, 255));
}

} // namespace
