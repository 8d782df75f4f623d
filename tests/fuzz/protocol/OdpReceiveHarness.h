#pragma once
// A requester context set up like a device's, for replaying received frames. Every type has
// a receive handler that reads its value in the form of its type from a copy of exactly the
// bytes delivered, so a value shorter than its form shows up as a heap overflow.
#include "tests/fuzz/protocol/OdpTestParams.h"

#include "core/protocol/odp_requester.h"
#include "core/protocol/ovPacket.h"

#include <cstring>
#include <memory>
#include <vector>

namespace odpharness {

inline constexpr std::uint32_t kTransId = 0x2A;
// The one device with a key; every other device has an empty key.
inline constexpr std::uint8_t kKeyedMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
inline constexpr char kKey[] = "secret";
inline constexpr std::uint8_t kOwnMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0xAA};

inline int Key(const std::uint8_t* mac, std::uint32_t* length, std::uint8_t* key) {
    if (std::memcmp(mac, kKeyedMac, 6) == 0) {
        *length = sizeof kKey - 1;
        std::memcpy(key, kKey, *length);
    }
    return 0;
}

inline int CheckTransId(odp_ctx_t*, const std::uint8_t*, int, std::uint32_t id) {
    return id == kTransId ? 0 : 1;
}

inline int NextTransId(odp_ctx_t*, const std::uint8_t*, std::uint32_t* id) {
    *id = kTransId;
    return 0;
}

inline int Send(const std::uint8_t*, std::uint32_t, const std::uint8_t*, const odp_exchange_t*) {
    return 0;
}

inline int Receive(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                   const odp_exchange_t*) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[length]);
    std::memcpy(copy.get(), value, length);
    const odp_tlv_desc_t& d = odp_tlv_dictionary[type];
    std::uint32_t form = d.min_length == d.max_length ? d.max_length : d.min_length;
    if (type == ODP_TLV_ERROR && length >= 4) form = length;
    volatile std::uint32_t sink = 0;
    for (std::uint32_t i = 0; i < form; ++i) sink = sink + copy[i];
    return 0;
}

inline odp_ctx_t* MakeContext() {
    static odp_tlv_reg_t table[ODP_TLV_COUNT];
    for (std::uint32_t t = 0; t < ODP_TLV_COUNT; ++t) table[t] = {t, Receive, nullptr};
    odp_params_t params = MakeParams({kOwnMac, Key, Send, CheckTransId, NextTransId, Receive});
    int error = 0;
    return odp_init(&params, table, ODP_TLV_COUNT, &error);
}

// The receive path of a device task: the captured frame, kept when it is an ODP frame, its
// PDU handed to odp_receive. -1 when the frame is not an ODP frame.
inline int HandleFrame(odp_ctx_t* ctx, const std::uint8_t* data, std::size_t size) {
    ovPacket packet(2048);
    if (!packet.Append(data, static_cast<std::uint32_t>(size)) || !packet.IsOdpFrame()) return -1;
    // Exactly the PDU's bytes, so a read past them is caught.
    std::vector<std::uint8_t> pdu(packet.GetPayload(), packet.GetPayload() + packet.GetPayloadLength());
    return odp_receive(ctx, pdu.empty() ? nullptr : pdu.data(), static_cast<std::uint32_t>(pdu.size()));
}

} // namespace odpharness
