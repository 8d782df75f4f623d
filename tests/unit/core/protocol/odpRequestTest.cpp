/*
 * Checks the requests that the builders send and those they must refuse. The fill handlers take
 * their values from g_rec.fills, and the send callback stores each PDU in g_rec.sent, where it is
 * compared with one assembled independently from hex text. Refusals must return 255 and send
 * nothing. The cases of a table share one context, so g_rec is reset for each and filled again
 * before the builder runs.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "OdpTestContext.h"

#include <gtest/gtest.h>
#include <openssl/rc4.h>

#include <functional>

namespace {

using namespace odptest;
using testhex::Bytes;
using testhex::Hex;

const std::vector<std::uint8_t> kDeviceKey = testhex::Text("cred");

// Builds the expected PDU with our own MAC as sender, where the receive tests have the device's.
// With an empty key the PDU is left unsigned.
std::vector<std::uint8_t> Request(std::uint16_t code, const std::string& tlvsHex,
                                  const std::vector<std::uint8_t>& key) {
    Pdu p;
    p.code = code;
    p.mac.assign(kOwnMac, kOwnMac + 6);
    p.tlvs = Bytes(tlvsHex);
    p.key = key;
    return p.Bytes();
}

// Goes through OpenSSL, so the expected password bytes do not come from the cipher under test.
std::string Rc4Hex(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& value) {
    std::vector<std::uint8_t> out(value.size());
    RC4_KEY k;
    RC4_set_key(&k, static_cast<int>(key.size()), key.data());
    RC4(&k, value.size(), value.data(), out.data());
    return Hex(out);
}

class OdpRequest : public ContextTest {};

// The PDUs the builders send, byte for byte.
TEST_F(OdpRequest, GoldenPdus) {
    // A query or get only names the types, each with length 0: 7 and 22 become 07 00 16 00,
    // followed by the End TLV 00 00. The same two types in a set request carry their values.
    const std::uint8_t q[] = {7, 22};
    const std::uint8_t serial[] = {41};
    const std::uint8_t location[] = {24};
    const std::uint8_t reboot[] = {26};
    const std::uint8_t address[] = {7, 22};
    const std::uint8_t password[] = {23};
    const std::uint8_t locator[] = {39};
    struct Case {
        const char* name;
        std::function<int(odp_ctx_t*)> build;
        // If empty, no key is registered for the device and the expected PDU is unsigned.
        std::vector<std::uint8_t> key; // the device's key
        std::uint16_t code;
        std::string tlvs;
        const std::uint8_t* dest;
    } cases[] = {
        {"discovery",
         [](odp_ctx_t* c) { return odp_discovery_request(c, kGroup); },
         {},
         0x8000,
         "0200030004000000",
         kGroup},
        {"query 7 22",
         [&](odp_ctx_t* c) { return odp_query_request(c, kDevice, q, 2); },
         {},
         0x0002,
         "070016000000",
         kDevice},
        {"get, empty key",
         [&](odp_ctx_t* c) { return odp_get_request(c, kDevice, serial, 1); },
         {},
         0x4004,
         "29000000",
         kDevice},
        {"get, signed", [&](odp_ctx_t* c) { return odp_get_request(c, kDevice, serial, 1); }, kDeviceKey,
         0x4004, "29000000", kDevice},
        {"set empty location", [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, location, 1); },
         kDeviceKey, 0x4006, "1801000000", kDevice},
        {"set reboot", [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, reboot, 1); }, kDeviceKey,
         0x4006, "1a000000", kDevice},
        {"set address and name", [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, address, 2); },
         kDeviceKey, 0x4006, "0704c0000207 1603616200 0000", kDevice},
        {"set password", [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, password, 1); }, kDeviceKey,
         0x4006, "1704" + Rc4Hex(kDeviceKey, testhex::Text("abcd")) + "0000", kDevice},
        {"set locator", [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, locator, 1); }, kDeviceKey,
         0x4006, "27020001 0000", kDevice},
    };
    for (const Case& c : cases) {
        g_rec = Recorder{};
        // An empty location is sent as a single zero byte, giving 18 01 00. A fill without any
        // byte is refused, as the table of refused requests shows.
        g_rec.fills[24] = {0};
        // Type 26 is an action and must have no value, so its TLV is just 1a 00.
        g_rec.fills[26] = {};
        g_rec.fills[7] = {0xc0, 0x00, 0x02, 0x07};
        // The terminator counts as part of the value: "ab" goes out with length 3. The password
        // below is sent without one.
        g_rec.fills[22] = Bytes("616200");
        g_rec.fills[23] = testhex::Text("abcd");
        g_rec.fills[39] = {0x00, 0x01};
        if (!c.key.empty()) g_rec.keys[MacKey(kDevice)] = c.key;
        ASSERT_EQ(c.build(m_ctx), 0) << c.name;
        // Must stop the test on failure, because the next lines index the first entry.
        ASSERT_EQ(g_rec.sent.size(), 1u) << c.name;
        EXPECT_EQ(Hex(g_rec.sent[0].pdu), Hex(Request(c.code, c.tlvs, c.key))) << c.name;
        EXPECT_EQ(g_rec.sent[0].dest, std::vector<std::uint8_t>(c.dest, c.dest + 6)) << c.name;
        // The context keeps the id and the receiver of the request it has just sent.
        EXPECT_EQ(m_ctx->exchange->trans_id, 0x11223344u);
        EXPECT_EQ(std::memcmp(m_ctx->exchange->peer_mac, c.dest, 6), 0);
    }
    // The 34-byte header and 8 bytes of TLVs.
    EXPECT_EQ(Request(0x8000, "0200030004000000", {}).size(), 42u);
}

TEST_F(OdpRequest, PasswordSlotKeepsItsPlainValue) {
    g_rec.keys[MacKey(kDevice)] = kDeviceKey;
    g_rec.fills[23] = testhex::Text("abcd");
    const std::uint8_t password[] = {23};
    ASSERT_EQ(odp_set_request(m_ctx, kDevice, password, 1), 0);
    // Only the copy in the outgoing PDU is enciphered. Were the slot itself changed, it would be
    // left holding cipher text after the request.
    EXPECT_EQ(std::memcmp(m_ctx->slots[23].value, "abcd", 4), 0);
}

// Requests that must not leave: 255 and nothing sent.
TEST_F(OdpRequest, RefusedRequests) {
    const std::uint8_t t14[] = {14}, t44[] = {44}, t23[] = {23}, t24[] = {24}, t26[] = {26}, t49[] = {49},
                       t22[] = {22};
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<int(odp_ctx_t*)> build;
        // Shows how far a request got: 0 means refused before a transaction id was asked for, 1
        // means afterwards. Only the wrong code passed to odp_send_request is caught that early; a
        // failed draw still counts as 1.
        int idsDrawn;
    } cases[] = {
        {"query forbidden type", [] {}, [&](odp_ctx_t* c) { return odp_query_request(c, kDevice, t14, 1); },
         1},
        {"get forbidden type", [] {}, [&](odp_ctx_t* c) { return odp_get_request(c, kDevice, t44, 1); }, 1},
        {"type out of range", [] {}, [&](odp_ctx_t* c) { return odp_query_request(c, kDevice, t49, 1); }, 1},
        {"password too short",
         [] {
             g_rec.fills[23] = {1, 2, 3};
         },
         [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, t23, 1); }, 1},
        {"empty location", [] { g_rec.fills[24] = {}; },
         [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, t24, 1); }, 1},
        {"action with a value", [] { g_rec.fills[26] = {1}; },
         [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, t26, 1); }, 1},
        {"fill handler fails", [] { g_rec.failingFills = {22}; },
         [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, t22, 1); }, 1},
        {"password without key",
         [] {
             g_rec.fills[23] = testhex::Text("abcd");
             // A password cannot be enciphered without the key, so it must not go out in any form.
             g_rec.keyFails = true;
         },
         [&](odp_ctx_t* c) { return odp_set_request(c, kDevice, t23, 1); }, 1},
        {"no transaction id", [] { g_rec.nextIdFails = true; },
         [&](odp_ctx_t* c) { return odp_discovery_request(c, kGroup); }, 1},
        {"neither query nor get", [] {},
         [&](odp_ctx_t* c) { return odp_send_request(c, kDevice, t22, 1, 0x4006); }, 0},
        {"set list too long", [] { g_rec.fills[22] = std::vector<std::uint8_t>(254, 'a'); },
         [&](odp_ctx_t* c) {
             // Each TLV takes 2 + 254 = 256 bytes, so eight make 2048 even before the End TLV and
             // the header. The fill handlers succeed here; it is the total that is refused.
             std::vector<std::uint8_t> many(8, 22);
             return odp_set_request(c, kDevice, many.data(), 8);
         },
         1},
    };
    for (const Case& c : cases) {
        g_rec = Recorder{};
        c.setup();
        EXPECT_EQ(c.build(m_ctx), 255) << c.name;
        EXPECT_TRUE(g_rec.sent.empty()) << c.name;
        // A different count means that the order of checks in the builder has moved, even if the
        // request is still refused.
        EXPECT_EQ(g_rec.idsDrawn, c.idsDrawn) << c.name;
    }
}

// A set request needs a value from the fill handler, which this context lacks for type 22, so it
// is refused instead of being sent with an empty value.
TEST_F(OdpRequest, SetNeedsAFillHandler) {
    odp_ctx_t* ctx = Make({22});
    const std::uint8_t t22[] = {22};
    EXPECT_EQ(odp_set_request(ctx, kDevice, t22, 1), 255);
    EXPECT_TRUE(g_rec.sent.empty());
    odp_exit(ctx);
}

// A failing key lookup is not the same as an empty key: with an empty key the get request goes out
// unsigned, as in the table of golden PDUs, while a failure stops it.
TEST_F(OdpRequest, FailingKeySendsNothing) {
    g_rec.keyFails = true;
    const std::uint8_t serial[] = {41};
    EXPECT_EQ(odp_get_request(m_ctx, kDevice, serial, 1), 255);
    EXPECT_TRUE(g_rec.sent.empty());
    // A query carries no authenticator and needs no key.
    const std::uint8_t name[] = {22};
    EXPECT_EQ(odp_query_request(m_ctx, kDevice, name, 1), 0);
    // The refused get left no entry behind, so the query is the only one.
    EXPECT_EQ(g_rec.sent.size(), 1u);
}

} // namespace
