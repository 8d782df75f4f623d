/*
 * Pins down three layers of the TLV code: the static dictionary, the scan that lists the types in
 * a raw TLV block, and the slots of a context that tie each dictionary row to its handlers. The
 * request checks run first and leave a value length in each slot they accept; the encoders then
 * turn those slots into bytes and close the block with an End TLV. The fixture supplies the
 * context in m_ctx, and g_rec feeds the fill handlers and records their calls. Contexts made
 * inside a test are released there with odp_exit.
 */
#include "OdpTestContext.h"

#include "core/protocol/odp_tlv.h"

#include <gtest/gtest.h>

namespace {

using namespace odptest;
using testhex::Bytes;

TEST(OdpDictionary, OneRowPerTypeInOrder) {
    // A row's index has to equal its type, because the slots take their row by indexing the
    // dictionary with the type. A row out of place would give a type the lengths and permissions
    // of another.
    for (std::uint32_t t = 0; t < ODP_TLV_COUNT; ++t) {
        const odp_tlv_desc_t& d = odp_tlv_dictionary[t];
        EXPECT_EQ(d.type, t);
        EXPECT_LE(d.min_length, d.max_length);
        EXPECT_NE(d.name, nullptr);
        // Discovery and query permit the same types.
        EXPECT_EQ(d.perm_discovery == ODP_PERM_NONE, d.perm_query == ODP_PERM_NONE) << t;
    }
    EXPECT_STREQ(odp_tlv_dictionary[23].name, "Password");
    EXPECT_EQ(odp_tlv_dictionary[43].max_length, 2);
    EXPECT_EQ(odp_tlv_dictionary[47].min_length, 16);
    EXPECT_STREQ(odp_tlv_dictionary[48].name, "The latest Global Unicast IPv6 Address");
}

TEST(OdpCollectTypes, Walks) {
    // A result of zero or more is the number of TLVs before the closing End TLV. In the third case
    // type 2 takes one value byte and type 7 takes four, then 00 00 closes the block, giving 2.
    // Broken lengths give -1, and a block that stops cleanly without the End TLV gives -2.
    struct Case {
        const char* tlvs;
        int result;
        std::vector<std::uint8_t> types;
    } cases[] = {
        {"0000", 0, {}},
        {"02 01 05 0000", 1, {2}},
        {"02 01 05 07 04 c0000201 0000", 2, {2, 7}},
        {"02 01 05 00 00 16 01 41 0000", 3, {2, 0, 22}}, // an inner End TLV is recorded too
        {"02 02 05", -1, {}},                            // value runs past the end
        {"02 01 05 00", -1, {}},                         // End TLV without its length byte
        {"02 01 05 05 00", -2, {}},                      // ends exactly, but not with the End TLV
        {"", -2, {}},
    };
    for (const Case& c : cases) {
        auto tlvs = Bytes(c.tlvs);
        std::uint8_t types[ODP_MAX_COLLECT];
        // The empty case passes a null pointer with length 0, so the scan has to look at the
        // length before it reads.
        int r = odp_collect_types(tlvs.empty() ? nullptr : tlvs.data(),
                                  static_cast<std::uint32_t>(tlvs.size()), types);
        EXPECT_EQ(r, c.result) << c.tlvs;
        if (r > 0) {
            EXPECT_EQ(std::vector<std::uint8_t>(types, types + r), c.types) << c.tlvs;
        }
    }
}

TEST(OdpCollectTypes, RefusesMoreTlvsThanTheTypeArrayHolds) {
    std::vector<std::uint8_t> tlvs;
    // Each TLV is two bytes, type 0x16 with length 0, so the count alone causes the refusal.
    // Dropping one pair leaves 255 TLVs, which are accepted.
    for (int i = 0; i < 256; ++i) tlvs.insert(tlvs.end(), {0x16, 0x00});
    tlvs.insert(tlvs.end(), {0, 0});
    std::uint8_t types[ODP_MAX_COLLECT];
    EXPECT_EQ(odp_collect_types(tlvs.data(), static_cast<std::uint32_t>(tlvs.size()), types), -1);
    tlvs.erase(tlvs.begin(), tlvs.begin() + 2);
    EXPECT_EQ(odp_collect_types(tlvs.data(), static_cast<std::uint32_t>(tlvs.size()), types), 255);
}

class OdpSlots : public ContextTest {};

TEST_F(OdpSlots, InitKeepsHandlersByPermission) {
    const odp_tlv_slot_t* s = m_ctx->slots;
    // Comparing addresses shows that the slots point at the shared dictionary rows and hold no
    // copies.
    for (std::uint32_t t = 0; t < ODP_TLV_COUNT; ++t) EXPECT_EQ(s[t].desc, &odp_tlv_dictionary[t]);
    // The context keeps a handler only in the directions the dictionary permits, so one side of a
    // slot can be null although its type is in use.
    EXPECT_EQ(s[23].recv, nullptr); // Password: set only
    EXPECT_NE(s[23].fill, nullptr);
    EXPECT_EQ(s[28].fill, nullptr); // Web GUI URL: not settable
    EXPECT_NE(s[28].recv, nullptr);
    EXPECT_EQ(s[1].fill, nullptr);
    EXPECT_TRUE(s[44].recv && !s[44].fill);
    EXPECT_TRUE(s[14].recv && s[14].fill);

    // Of the four types named here, 0, 1 and 2 still come out enabled and 4 does not. Code that
    // uses a slot therefore has to test enabled and the handler separately, as type 2 is enabled
    // without a receive handler.
    odp_ctx_t* bare = Make({0, 1, 2, 4});
    EXPECT_TRUE(bare->slots[0].enabled && bare->slots[0].recv == RecordReceive); // the ok callback
    EXPECT_TRUE(bare->slots[1].enabled && bare->slots[1].recv == RecordReceive); // the error callback
    EXPECT_TRUE(bare->slots[2].enabled && !bare->slots[2].recv);
    EXPECT_FALSE(bare->slots[4].enabled);
    odp_exit(bare);
}

TEST_F(OdpSlots, InitUsesTheFirstRowOfATypeAndIgnoresUnknownTypes) {
    auto other = [](std::uint32_t, std::uint8_t, const std::uint8_t*, const odp_exchange_t*) { return 0; };
    // Type 99 has no dictionary row and is skipped without an error. The two rows for type 7 are
    // not merged: the first one wins, so its null fill stays null although the second row offers
    // one.
    odp_tlv_reg_t table[] = {
        {99, RecordReceive, RecordFill}, {7, other, nullptr}, {7, RecordReceive, RecordFill}};
    odp_params_t params{};
    // Starts non-zero so that the 0 expected below must have been written by odp_init.
    int error = 1;
    odp_ctx_t* ctx = odp_init(&params, table, 3, &error);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ctx->slots[7].recv, static_cast<odp_recv_handler_t>(other));
    EXPECT_EQ(ctx->slots[7].fill, nullptr);
    odp_exit(ctx);
}

TEST_F(OdpSlots, RequestChecks) {
    // The set check judges what the handlers deliver. The bytes 1 2 3 for type 23, nothing for 24
    // and a lone zero for 26 are refused, while "ab" with its closing zero passes for 22.
    g_rec.fills[23] = {1, 2, 3};
    g_rec.fills[24] = {};
    g_rec.fills[26] = {0};
    g_rec.fills[22] = Bytes("616200");
    // The result is the first refused type, or 0 when the whole list passes. For the query {7,
    // 49}, type 7 passes and 49 comes back. Types 14 and 44 mirror each other: 14 may be read by
    // get but not by query, 44 the other way round.
    struct Case {
        const char* kind;
        std::vector<std::uint8_t> types;
        int result;
    } cases[] = {
        {"query", {14}, 14},    {"get", {14}, 0},       {"query", {44}, 0}, {"get", {44}, 44},
        {"query", {7, 49}, 49}, {"get", {2, 3, 41}, 0}, {"set", {23}, 23},  {"set", {24}, 24},
        {"set", {26}, 26},      {"set", {22}, 0},       {"set", {28}, 28},  {"set", {22, 50}, 50},
    };
    for (const Case& c : cases) {
        std::string kind = c.kind;
        auto n = static_cast<std::uint32_t>(c.types.size());
        int r = kind == "query" ? odp_check_query_types(m_ctx, c.types.data(), n)
                : kind == "get" ? odp_check_get_types(m_ctx, c.types.data(), n)
                                : odp_check_set_types(m_ctx, c.types.data(), n);
        EXPECT_EQ(r, c.result) << c.kind << " " << testhex::Hex(c.types);
    }
}

TEST_F(OdpSlots, FailedEndTlvIsNotReportedAsSuccess) {
    odp_ctx_t* ctx = Make({0}); // the End TLV has no fill handler
    const std::uint8_t types[] = {0};
    // The refused type is normally the return value, but here that type is 0, which would read as
    // success, so the check returns -1 instead.
    EXPECT_EQ(odp_check_set_types(ctx, types, 1), -1);
    odp_exit(ctx);
}

TEST_F(OdpSlots, SetCheckCallsEachFillHandlerOnceAndFailsOnItsResult) {
    g_rec.fills[22] = Bytes("616200");
    g_rec.fills[24] = Bytes("7800");
    const std::uint8_t types[] = {22, 24};
    ASSERT_EQ(odp_check_set_types(m_ctx, types, 2), 0);
    EXPECT_EQ(g_rec.fillCalls, (std::vector<std::uint32_t>{22, 24}));
    // The slot length counts the closing zero: 61 62 00 is three bytes and 78 00 is two.
    EXPECT_EQ(m_ctx->slots[22].length, 3u);
    EXPECT_EQ(m_ctx->slots[24].length, 2u);
    g_rec.failingFills = {24};
    EXPECT_EQ(odp_check_set_types(m_ctx, types, 2), 24);
}

TEST_F(OdpSlots, EncodeDiscoveryAndQuery) {
    std::uint8_t out[ODP_TLV_ROOM];
    std::uint32_t n = 0;
    m_ctx->slots[3].length = 6; // a stale value is emptied by the check
    ASSERT_EQ(odp_check_discovery_types(m_ctx), 0);
    ASSERT_EQ(odp_encode_discovery_tlvs(m_ctx, out, &n), 0);
    // Types 2, 3 and 4 each go out as a type byte and a zero length, followed by the two-byte End
    // TLV. The old length 6 of type 3 would have added six value bytes.
    EXPECT_EQ(testhex::Hex(out, n), "0200030004000000");
    const std::uint8_t q[] = {7, 22};
    ASSERT_EQ(odp_check_query_types(m_ctx, q, 2), 0);
    ASSERT_EQ(odp_encode_tlvs(m_ctx, q, 2, out, &n), 0);
    EXPECT_EQ(testhex::Hex(out, n), "070016000000");
    const std::uint8_t bad[] = {7, 60};
    // The encoder reports an unknown type by returning it, as the checks do.
    EXPECT_EQ(odp_encode_tlvs(m_ctx, bad, 2, out, &n), 60);
}

TEST_F(OdpSlots, EncodeFailsWhenTheRoomIsExhausted) {
    std::vector<std::uint8_t> types(8, 22); // 8 x 257 bytes > 2014
    m_ctx->slots[22].length = 255;
    // The 64 extra bytes are a guard area behind the permitted room; the loop below finds any
    // write past the limit there.
    std::vector<std::uint8_t> out(ODP_TLV_ROOM + 64, 0xEE);
    std::uint32_t n = 0;
    EXPECT_NE(odp_encode_tlvs(m_ctx, types.data(), 8, out.data(), &n), 0);
    for (std::size_t i = ODP_TLV_ROOM; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    // Seven TLVs take 7 x 257 = 1799 bytes, and the End TLV brings them to 1801, which fits. An
    // eighth would need 2056 before the End TLV.
    types.resize(7);
    EXPECT_EQ(odp_encode_tlvs(m_ctx, types.data(), 7, out.data(), &n), 0);
    EXPECT_EQ(n, 7u * 257 + 2);
}

TEST_F(OdpSlots, ResponseChecks) {
    odp_ctx_t* noName = Make({22});
    // The codes separate the reasons: -2 for a type outside the dictionary, -3 for a type not
    // permitted in that kind of response, -4 for type 22, which this context does not serve. An
    // End TLV in the middle, as in {2, 0, 14}, is passed over.
    struct Case {
        bool get;
        std::vector<std::uint8_t> types;
        int result;
    } cases[] = {
        {false, {2, 3, 4}, 0},  {true, {44}, -3},  {false, {41}, -3},    {false, {14}, -3},
        {true, {14}, 0},        {false, {49}, -2}, {true, {7, 200}, -2}, {false, {22}, -4},
        {false, {2, 0, 14}, 0}, {false, {1}, -3},
    };
    for (const Case& c : cases) {
        auto n = static_cast<std::uint32_t>(c.types.size());
        int r = c.get ? odp_check_get_response(noName, c.types.data(), n)
                      : odp_check_response(noName, c.types.data(), n);
        EXPECT_EQ(r, c.result) << c.get << " " << testhex::Hex(c.types);
    }
    odp_exit(noName);
}

} // namespace
