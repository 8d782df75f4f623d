/*
 * Feeds complete PDUs to odp_receive and checks the result, the handlers called and what is left
 * in the Error slot. Most of this is a table: Cases() lists PDUs with their outcomes and Frames
 * runs them one after another on the same context. The global g_rec both steers the callbacks
 * (keys, failures) and records their calls, so it has to be reset before a case sets it up. The
 * tests after the table look at single points such as old slot bytes and password deciphering.
 */
#include "OdpTestContext.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace odptest;
using testhex::Bytes;
using testhex::Hex;
using testhex::Text;

const std::vector<std::uint8_t> kKey = Text("cred");
// Put into the Error slot before each case. If it is still there afterwards, odp_receive has not
// written to the slot.
const std::vector<std::uint8_t> kUntouched = {0xAB, 0xCD};

// Fills up to 46 bytes, the smallest Ethernet payload. A PDU of 39 bytes gets 7 zeros; a longer
// one than 46 would be cut, so use it for short ones only.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> pdu) {
    pdu.resize(46, 0);
    return pdu;
}

// Sets what varies between the cases and leaves the rest to the defaults of Pdu. A key given here
// signs the PDU; whether the receiver knows the same key is a separate matter, set through g_rec.
Pdu Response(std::uint16_t code, std::vector<std::uint8_t> tlvs, std::vector<std::uint8_t> key = {}) {
    Pdu p;
    p.code = code;
    p.tlvs = std::move(tlvs);
    p.key = std::move(key);
    return p;
}

// Works on a copy and returns it, so a table row can change one header field in place.
Pdu With(Pdu p, std::function<void(Pdu&)> change) {
    change(p);
    return p;
}

// The called list holds TLV types in call order; an entry 0 stands for the ok callback that a set
// response triggers. Left out, errorSlot means that the slot must stay untouched, and setup does
// nothing.
struct Case {
    const char* name;
    std::vector<std::uint8_t> pdu;
    int result;
    std::vector<std::uint32_t> called;
    std::vector<std::uint8_t> errorSlot = kUntouched;
    std::function<void()> setup = [] {};
};

const auto kCaps = Tlv(2, {2, 3, 4, 7});
const auto kSysMac = Tlv(3, {kDevice, kDevice + 6});
// The explicit count of 7 keeps the closing zero as part of the value; built from the literal
// alone, the string would end before it.
const auto kModel = Tlv(4, Text(std::string("AP-100\0", 7)));
const auto kAddress = Tlv(7, {192, 0, 2, 7});
const auto kName = Tlv(22, Text(std::string("lab\0", 4)));
const auto kSerial = Tlv(41, Text(std::string("SN123\0", 6)));

// PDUs refused for their header (length, version, code, transaction id) give 255 and leave the
// Error slot alone. Later failures are noted there as two bytes: {1, 0} for authentication, {2, 0}
// for a refused type, {4, 0} for a handler or password failure, {0xFF, 0} for malformed TLVs. If
// the ok callback fails with 7, the slot reads {5, 7} and the result is 7. An accepted Error TLV
// is stored in the same slot, so an error response shows its own value there.
std::vector<Case> Cases() {
    // Gives the receiver a key for the device, after which a get or set response must be signed
    // with it. Rows without this setup are accepted with a zero field.
    auto keyed = [] { g_rec.keys[MacKey(kDevice)] = kKey; };
    return {
        // One good response of every code.
        {"discovery response", Response(1, Cat({kCaps, kSysMac, kModel, kEnd})).Bytes(), 0, {2, 3, 4}},
        {"query response", Response(3, Cat({kAddress, kName, kEnd})).Bytes(), 0, {7, 22}},
        {"get response, signed",
         Response(0x4005, Cat({kSerial, Tlv(47, std::vector<std::uint8_t>(16, 0xfe)), kEnd}), kKey).Bytes(),
         0,
         {41, 47},
         kUntouched,
         keyed},
        {"get response, empty key and zero auth", Response(0x4005, Cat({kSerial, kEnd})).Bytes(), 0, {41}},
        {"set response", Response(0x4007, kEnd, kKey).Bytes(), 0, {0}, kUntouched, keyed},
        // The stored Error TLV takes the Error slot.
        {"error response", Response(0xFF, Cat({Tlv(1, {2, 7}), kEnd})).Bytes(), 0, {1}, {2, 7}},
        {"error response with more TLVs",
         Response(0xFF, Cat({Tlv(1, Bytes("01160005626164")), kName, kEnd})).Bytes(),
         0,
         {1, 22},
         Bytes("01160005626164")},
        {"error response not led by an Error TLV", Response(0xFF, Cat({kName, kEnd})).Bytes(), 0, {}},
        {"set response with a TLV",
         Response(0x4007, Cat({kName, kEnd}), kKey).Bytes(),
         0,
         {},
         kUntouched,
         keyed},
        {"padded query response", Padded(Response(3, Cat({Tlv(2, {5}), kEnd})).Bytes()), 0, {2}},
        {"padded set response", Padded(Response(0x4007, kEnd, kKey).Bytes()), 0, {0}, kUntouched, keyed},
        {"set response of one TLV byte", Response(0x4007, {0}).Bytes(), 0, {}},
        // Rejections.
        {"header only", Response(3, {}).Bytes(), 255, {}},
        {"short frame", std::vector<std::uint8_t>(20, 0), 255, {}},
        {"wrong version",
         With(Response(3, Cat({kCaps, kEnd})), [](Pdu& p) { p.version = 2; }).Bytes(),
         255,
         {}},
        {"request code", Response(2, Cat({kCaps, kEnd})).Bytes(), 255, {}},
        {"unknown code", Response(0x4001, Cat({kCaps, kEnd})).Bytes(), 255, {}},
        {"wrong transaction id",
         With(Response(3, Cat({kCaps, kEnd})), [](Pdu& p) { p.transId = 0x99; }).Bytes(),
         255,
         {}},
        {"bad authentication",
         Response(0x4005, Cat({kSerial, kEnd}), Text("other")).Bytes(),
         1,
         {},
         {1, 0},
         keyed},
        {"missing authentication", Response(0x4005, Cat({kSerial, kEnd})).Bytes(), 1, {}, {1, 0}, keyed},
        {"bad authentication of a set", Response(0x4007, kEnd, Text("other")).Bytes(), 1, {}, {1, 0}, keyed},
        {"TLV past the end", Response(3, Bytes("0204 0203")).Bytes(), 255, {}, {0xFF, 0}},
        {"End TLV only", Response(3, kEnd).Bytes(), 255, {}, {0xFF, 0}},
        {"padded End TLV only", Padded(Response(1, kEnd).Bytes()), 255, {}, {0xFF, 0}},
        {"no End TLV", Response(3, Tlv(2, {5})).Bytes(), 255, {}, {0xFF, 0}},
        {"unknown type", Response(3, Cat({kCaps, Tlv(49, {1}), kEnd})).Bytes(), 2, {}, {2, 0}},
        {"type forbidden in a query response",
         Response(3, Cat({kCaps, Tlv(14, Text("public")), kEnd})).Bytes(),
         2,
         {},
         {2, 0}},
        {"type forbidden in a get response",
         Response(0x4005, Cat({Tlv(44, {1, 2}), kEnd})).Bytes(),
         2,
         {},
         {2, 0}},
        {"serial number in a query response", Response(3, Cat({kSerial, kEnd})).Bytes(), 2, {}, {2, 0}},
        {"address of two bytes",
         Response(3, Cat({kCaps, Tlv(7, {192, 0}), kEnd})).Bytes(),
         255,
         {},
         {0xFF, 0}},
        {"system MAC of seven bytes",
         Response(1, Cat({Tlv(3, {1, 2, 3, 4, 5, 6, 7}), kEnd})).Bytes(),
         255,
         {},
         {0xFF, 0}},
        {"password security of three bytes",
         Response(3, Cat({Tlv(43, {1, 2, 3}), kEnd})).Bytes(),
         255,
         {},
         {0xFF, 0}},
        {"empty device model", Response(3, Cat({Tlv(4, {}), kEnd})).Bytes(), 255, {}, {0xFF, 0}},
        {"Error TLV of one byte", Response(0xFF, Cat({Tlv(1, {2}), kEnd})).Bytes(), 255, {}, {0xFF, 0}},
        {"broken error response", Response(0xFF, Bytes("0102 02")).Bytes(), 255, {}, {0xFF, 0}},
        {"handler fails",
         Response(3, Cat({kAddress, kName, kEnd})).Bytes(),
         4,
         {7, 22},
         {4, 0},
         [] { g_rec.failingReceivers = {22}; }},
        {"error response with a password",
         Response(0xFF, Cat({Tlv(1, {3, 23}), Tlv(23, Text("abcd")), kEnd})).Bytes(),
         4,
         {1},
         {4, 0}},
        {"ok callback fails", Response(0x4007, kEnd).Bytes(), 7, {0}, {5, 7}, [] { g_rec.okResult = 7; }},
        // The padding trim never reads past the 46 bytes received.
        {"padded, type byte last",
         Response(3, Cat({Tlv(2, std::vector<std::uint8_t>(9, 0)), {5}})).Bytes(),
         255,
         {},
         {0xFF, 0}},
        {"padded, End type byte last",
         Response(3, Cat({Tlv(2, std::vector<std::uint8_t>(9, 0)), {0}})).Bytes(),
         255,
         {},
         {0xFF, 0}},
    };
}

class OdpReceive : public ContextTest {};

TEST_F(OdpReceive, Frames) {
    for (const Case& c : Cases()) {
        // Has to come before setup, which writes its keys and failures into g_rec.
        g_rec = Recorder{};
        c.setup();
        // The context is shared by all rows, so the slot is set afresh each time; otherwise an
        // error left by one row could pass for the result of the next.
        m_ctx->slots[ODP_TLV_ERROR].value[0] = kUntouched[0];
        m_ctx->slots[ODP_TLV_ERROR].value[1] = kUntouched[1];
        m_ctx->slots[ODP_TLV_ERROR].length = 2;
        // Exactly the bytes received, so a read past them is caught.
        std::vector<std::uint8_t> pdu(c.pdu);
        EXPECT_EQ(odp_receive(m_ctx, pdu.data(), static_cast<std::uint32_t>(pdu.size())), c.result) << c.name;
        // Compares order as well as types. In the row where the handler for 22 fails, 7 and 22 are
        // both listed, since the failing handler was reached.
        EXPECT_EQ(g_rec.CalledTypes(), c.called) << c.name;
        EXPECT_EQ(Hex(ErrorSlot()), Hex(c.errorSlot)) << c.name;
    }
}

TEST_F(OdpReceive, HandlersSeeTheValueAndTheExchange) {
    auto pdu = Response(1, Cat({kCaps, kSysMac, kModel, kEnd})).Bytes();
    ASSERT_EQ(odp_receive(m_ctx, pdu.data(), static_cast<std::uint32_t>(pdu.size())), 0);
    ASSERT_EQ(g_rec.calls.size(), 3u);
    EXPECT_EQ(g_rec.calls[0].value, (std::vector<std::uint8_t>{2, 3, 4, 7}));
    EXPECT_EQ(g_rec.calls[1].value, std::vector<std::uint8_t>(kDevice, kDevice + 6));
    // Six letters and the closing zero: the handler gets the value as sent, terminator included.
    EXPECT_EQ(g_rec.calls[2].value.size(), 7u);
    for (const Call& c : g_rec.calls) {
        // Both come from the header of the PDU, so a handler can tell which exchange and which
        // device a value belongs to.
        EXPECT_EQ(c.transId, 0x11223344u);
        EXPECT_EQ(c.peer, std::vector<std::uint8_t>(kDevice, kDevice + 6));
    }
}

// Both PDUs use slot 22, first with 19 bytes and then with 2. The rest of the slot must be zero
// again, or a reader that goes past the length would find the tail of the earlier name.
TEST_F(OdpReceive, NoBytesOfAnEarlierPduBecomeValues) {
    auto first = Response(3, Cat({Tlv(22, Text(std::string("a long system name\0", 19))), kEnd})).Bytes();
    auto second = Response(3, Cat({Tlv(22, Text("ab")), kEnd})).Bytes();
    ASSERT_EQ(odp_receive(m_ctx, first.data(), static_cast<std::uint32_t>(first.size())), 0);
    ASSERT_EQ(odp_receive(m_ctx, second.data(), static_cast<std::uint32_t>(second.size())), 0);
    const odp_tlv_slot_t& slot = m_ctx->slots[22];
    EXPECT_EQ(slot.length, 2u);
    for (std::size_t i = 2; i < sizeof slot.value; ++i) ASSERT_EQ(slot.value[i], 0) << i;
}

TEST_F(OdpReceive, AResponseWithARejectedTypeCallsNoHandler) {
    // The permitted Capabilities before the forbidden type is not handled either.
    auto pdu = Response(3, Cat({kCaps, Tlv(14, Text("public")), kEnd})).Bytes();
    // All types are checked before the first handler runs, so a refused response has no partial
    // effect.
    EXPECT_EQ(odp_receive(m_ctx, pdu.data(), static_cast<std::uint32_t>(pdu.size())), 2);
    EXPECT_TRUE(g_rec.calls.empty());
}

// This context has no handler for type 22. The response is refused as a whole, with the same
// result as a forbidden type, and the handler for 7 is not called.
TEST_F(OdpReceive, TypeWithoutHandler) {
    odp_ctx_t* ctx = Make({22});
    auto pdu = Response(3, Cat({kAddress, kName, kEnd})).Bytes();
    EXPECT_EQ(odp_receive(ctx, pdu.data(), static_cast<std::uint32_t>(pdu.size())), 2);
    EXPECT_TRUE(g_rec.calls.empty());
    odp_exit(ctx);
}

TEST_F(OdpReceive, ReceivedPasswordIsDecipheredWithTheOwnKey) {
    odp_ctx_t* ctx = Make({});
    const std::vector<std::uint8_t> ownKey = Text("own");
    g_rec.keys[MacKey(kOwnMac)] = ownKey;
    std::uint8_t value[255] = {'w', 'x', 'y', 'z'};
    // RC4 enciphers and deciphers alike, so this produces what a device would send. Only the first
    // 4 bytes go into the PDU, which is enough because a stream byte depends on its position and
    // not on the value's length.
    ASSERT_EQ(odp_tlv_rc4(ownKey.data(), 3, value), 0);
    auto pdu = Response(0xFF, Cat({Tlv(1, {3, 23}), Tlv(23, {value, value + 4}), kEnd})).Bytes();
    // The result is left unchecked: the table expects 4 for an error response with a password.
    // What counts here is the slot, which holds the plain text although the response is refused.
    odp_receive(ctx, pdu.data(), static_cast<std::uint32_t>(pdu.size()));
    EXPECT_EQ(std::memcmp(ctx->slots[23].value, "wxyz", 4), 0);
    odp_exit(ctx);
}

TEST_F(OdpReceive, NoPdu) {
    // The length claims 60 bytes, so the null pointer itself has to be noticed before anything is
    // read.
    EXPECT_EQ(odp_receive(m_ctx, nullptr, 60), 255);
    EXPECT_EQ(odp_receive(nullptr, nullptr, 60), 255);
}

} // namespace
