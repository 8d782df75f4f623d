/*
 * Lets a test feed hand-built responses to a requester context and then inspect what the context
 * did. The callbacks are free functions that share one global recorder: they log their arguments
 * there and take their results from it, so a test steers them by changing its fields. The fixture
 * resets the recorder and creates a context before each test, and Pdu with the TLV helpers
 * produces the input bytes.
 */
#pragma once
// A requester context with recording callbacks and a peer that builds response PDUs (signed
// with OpenSSL's HMAC).
#include "Hex.h"

#include "core/protocol/odp_requester.h"
#include "tests/fuzz/protocol/OdpTestParams.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace odptest {

inline const std::uint8_t kOwnMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0xAA};
inline const std::uint8_t kDevice[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
inline const std::uint8_t kGroup[6] = {0x03, 0x00, 0x5e, 0xc1, 0xc1, 0x01};

// Holds copies of the value and peer address, so a record stays valid after the callback's
// pointers are gone.
struct Call {
    std::uint32_t type;
    std::vector<std::uint8_t> value;
    std::uint32_t transId;
    std::vector<std::uint8_t> peer;
    bool operator==(const Call&) const = default;
};

struct Sent {
    std::vector<std::uint8_t> dest;
    std::vector<std::uint8_t> pdu;
};

// Packs the address with its first byte highest, so kDevice becomes 0x020000000001.
inline std::uint64_t MacKey(const std::uint8_t* mac) {
    std::uint64_t k = 0;
    for (int i = 0; i < 6; ++i) k = (k << 8) | mac[i];
    return k;
}

struct Recorder {
    std::vector<Call> calls;
    std::vector<std::uint32_t> fillCalls;
    std::vector<Sent> sent;
    std::map<std::uint32_t, std::vector<std::uint8_t>> fills; // value a fill handler gives
    std::set<std::uint32_t> failingFills;
    std::set<std::uint32_t> failingReceivers;
    // Returned for the end TLV in place of a lookup in failingReceivers.
    int okResult = 0;
    std::map<std::uint64_t, std::vector<std::uint8_t>> keys; // by MacKey; none: empty key
    bool keyFails = false;
    std::uint32_t nextId = 0x11223344;
    int idsDrawn = 0;
    bool nextIdFails = false;
    // Starts with the same id that nextId hands out and Pdu carries by default, so an unmodified
    // response passes the transaction check.
    std::set<std::uint32_t> outstanding{0x11223344};

    std::vector<std::uint32_t> CalledTypes() const {
        std::vector<std::uint32_t> t;
        for (const Call& c : calls) t.push_back(c.type);
        return t;
    }
};

inline Recorder g_rec;

inline int RecordReceive(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                         const odp_exchange_t* ex) {
    // Recorded before the result is chosen, so calls that are made to fail appear in the list too.
    g_rec.calls.push_back({type, {value, value + length}, ex->trans_id, {ex->peer_mac, ex->peer_mac + 6}});
    if (type == ODP_TLV_END) return g_rec.okResult;
    return g_rec.failingReceivers.count(type) ? 1 : 0;
}

// Clears 255 bytes before copying, so value must have room for that many. A configured fill must
// not exceed 255 bytes either, since the length is narrowed to one byte. A type without a
// configured fill yields length 0.
inline int RecordFill(std::uint32_t type, std::uint8_t* length, std::uint8_t* value, const odp_exchange_t*) {
    g_rec.fillCalls.push_back(type);
    const auto& v = g_rec.fills[type];
    std::memset(value, 0, 255);
    if (!v.empty()) std::memcpy(value, v.data(), v.size());
    *length = static_cast<std::uint8_t>(v.size());
    return g_rec.failingFills.count(type) ? 1 : 0;
}

// An address without an entry still returns success but leaves length as the caller set it; an
// entry with an empty key sets it to 0.
inline int Key(const std::uint8_t* mac, std::uint32_t* length, std::uint8_t* key) {
    if (g_rec.keyFails) return 1;
    auto it = g_rec.keys.find(MacKey(mac));
    if (it != g_rec.keys.end()) {
        if (!it->second.empty()) std::memcpy(key, it->second.data(), it->second.size());
        *length = static_cast<std::uint32_t>(it->second.size());
    }
    return 0;
}

inline int Send(const std::uint8_t* dest, std::uint32_t length, const std::uint8_t* pdu,
                const odp_exchange_t*) {
    g_rec.sent.push_back({{dest, dest + 6}, {pdu, pdu + length}});
    return 0;
}

// Accepts an id only with flag 0 and while it is in outstanding. Nothing is removed on a match, so
// the same id can be accepted repeatedly.
inline int CheckTransId(odp_ctx_t*, const std::uint8_t*, int flag, std::uint32_t id) {
    return flag == 0 && g_rec.outstanding.count(id) ? 0 : 1;
}

inline int NextTransId(odp_ctx_t*, const std::uint8_t*, std::uint32_t* id) {
    // Counts failed draws as well. The id does not advance by itself, so repeated draws return the
    // same value until a test changes nextId.
    ++g_rec.idsDrawn;
    if (g_rec.nextIdFails) return 1;
    *id = g_rec.nextId;
    return 0;
}

class ContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before Make, so that the new context's callbacks never mix with the previous
        // test's records.
        g_rec = Recorder{};
        m_ctx = Make({});
    }
    // Releases only the fixture's own context; a test that calls Make itself has to pass that
    // result to odp_exit.
    void TearDown() override { odp_exit(m_ctx); }

    // A context whose table has every type but the ones left out.
    static odp_ctx_t* Make(const std::set<std::uint32_t>& without) {
        std::vector<odp_tlv_reg_t> table;
        for (std::uint32_t t = 0; t < ODP_TLV_COUNT; ++t)
            if (!without.count(t)) table.push_back({t, RecordReceive, RecordFill});
        odp_params_t params =
            odpharness::MakeParams({kOwnMac, Key, Send, CheckTransId, NextTransId, RecordReceive});
        // Starts as an error, so reading 0 proves that odp_init reported success.
        int error = 1;
        odp_ctx_t* ctx = odp_init(&params, table.data(), static_cast<std::uint32_t>(table.size()), &error);
        EXPECT_EQ(error, 0);
        return ctx;
    }

    std::vector<std::uint8_t> ErrorSlot() const {
        const odp_tlv_slot_t& s = m_ctx->slots[ODP_TLV_ERROR];
        return {s.value, s.value + s.length};
    }

    odp_ctx_t* m_ctx = nullptr;
};

// Puts type and length in front of the value: type 7 with bytes 1 and 2 gives 07 02 01 02. The
// length is one byte, so a 256-byte value would announce 0.
inline std::vector<std::uint8_t> Tlv(std::uint8_t type, const std::vector<std::uint8_t>& value = {}) {
    std::vector<std::uint8_t> t{type, static_cast<std::uint8_t>(value.size())};
    t.insert(t.end(), value.begin(), value.end());
    return t;
}

// Joins the parts as they are; the end marker is not added, so callers append kEnd where they want
// one.
inline std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline const std::vector<std::uint8_t> kEnd = {0, 0};

struct Pdu {
    std::uint16_t version = 1;
    std::uint16_t code = ODP_QUERY_RESPONSE;
    std::vector<std::uint8_t> mac{kDevice, kDevice + 6};
    std::uint32_t transId = 0x11223344;
    std::vector<std::uint8_t> tlvs;
    // Signed with this key when the code has the auth bit; empty: zero field.
    std::vector<std::uint8_t> key;

    // Lays out big-endian version at offset 0 and code at 2, the address at 4 and the transaction
    // id at 10, then the TLVs after the header. The mac field must hold at least six bytes.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> p(ODP_HEADER_SIZE + tlvs.size(), 0);
        odp_put_be16(&p[0], version);
        odp_put_be16(&p[2], code);
        std::memcpy(&p[4], mac.data(), 6);
        odp_put_be32(&p[10], transId);
        std::copy(tlvs.begin(), tlvs.end(), p.begin() + ODP_HEADER_SIZE);
        // Signing comes last because the HMAC covers the whole PDU, with its own field still zero
        // from the initial fill. The digest goes to a separate array first, and only ODP_AUTH_SIZE
        // bytes of it are copied in.
        if ((code & ODP_CODE_AUTH) && !key.empty()) {
            std::uint8_t out[EVP_MAX_MD_SIZE];
            unsigned int len = 0;
            HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), p.data(), p.size(), out, &len);
            std::memcpy(&p[ODP_OFF_AUTH], out, ODP_AUTH_SIZE);
        }
        return p;
    }
};

} // namespace odptest
