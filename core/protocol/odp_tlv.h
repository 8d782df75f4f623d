#pragma once
// TLV encoding, the 49-type dictionary with its length bounds and permissions, the per-type
// slots of a context, and the codec that walks, encodes and checks TLV lists.
#include <cstdint>

using odp_type_t = std::uint32_t;

inline constexpr std::uint32_t ODP_TLV_COUNT = 49;
inline constexpr std::uint32_t ODP_TLV_MAX_LENGTH = 255;
// Room for the TLV list behind the header of a request PDU.
inline constexpr std::uint32_t ODP_TLV_ROOM = 2048 - 34;
// Most types odp_collect_types records.
inline constexpr std::uint32_t ODP_MAX_COLLECT = 256;

inline constexpr odp_type_t ODP_TLV_END = 0;
inline constexpr odp_type_t ODP_TLV_ERROR = 1;
inline constexpr odp_type_t ODP_TLV_CAPABILITIES = 2;
inline constexpr odp_type_t ODP_TLV_PASSWORD = 23;

enum : std::uint32_t { ODP_PERM_NONE = 0, ODP_PERM_MANDATORY = 1, ODP_PERM_OPTIONAL = 2 };

struct odp_tlv_desc_t {
    std::uint32_t type;
    std::uint8_t min_length;
    std::uint8_t max_length;
    std::uint32_t perm_discovery;
    std::uint32_t perm_query;
    std::uint32_t perm_get;
    std::uint32_t perm_set;
    const char* name;
};

extern const odp_tlv_desc_t odp_tlv_dictionary[ODP_TLV_COUNT];

// The types every discovery request asks for: Capabilities, System MAC, Device Model.
inline constexpr std::uint32_t ODP_DISCOVERY_TYPE_COUNT = 3;
extern const std::uint8_t odp_discovery_types[ODP_DISCOVERY_TYPE_COUNT];

// The exchange a context is building or receiving: transaction id (host order) and peer MAC.
struct odp_exchange_t {
    std::uint32_t trans_id;
    std::uint8_t peer_mac[6];
};

// Called with each received value of its type; 0 for success.
using odp_recv_handler_t = int (*)(std::uint32_t type, std::uint8_t length, const std::uint8_t* value,
                                   const odp_exchange_t* exchange);
// Writes the value to send (into a 255-byte buffer) and its length; 0 for success.
using odp_fill_handler_t = int (*)(std::uint32_t type, std::uint8_t* length, std::uint8_t* value,
                                   const odp_exchange_t* exchange);

struct odp_tlv_slot_t {
    std::uint32_t enabled;
    const odp_tlv_desc_t* desc;
    odp_recv_handler_t recv;
    odp_fill_handler_t fill;
    // The value being sent or last received; bytes past length are zero after a receive.
    std::uint8_t value[ODP_TLV_MAX_LENGTH + 1];
    std::uint32_t length;
};

struct odp_ctx_t;

// Types of a received TLV list before its final End TLV: the count, -1 for a bad walk,
// -2 when the last TLV is not the End TLV. types must hold ODP_MAX_COLLECT entries.
int odp_collect_types(const std::uint8_t* tlvs, std::uint32_t length, std::uint8_t* types);
int odp_type_in_list(std::uint32_t type, const std::uint8_t* types, std::uint32_t count);

// Writes the listed slots and the End TLV to out (ODP_TLV_ROOM bytes): 0, the first type
// above 48, or -1 when the room is exhausted.
int odp_encode_tlvs(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count, std::uint8_t* out,
                    std::uint32_t* length);
int odp_encode_discovery_tlvs(odp_ctx_t* ctx, std::uint8_t* out, std::uint32_t* length);
// Writes one TLV at *pos of out (ODP_TLV_ROOM bytes) and moves *pos behind it; false, with
// nothing written, when it and the End TLV would not fit.
bool odp_append_tlv(std::uint8_t* out, std::uint32_t* pos, std::uint32_t type, const std::uint8_t* value,
                    std::uint32_t n);
// Writes the End TLV at pos; the list's length.
std::uint32_t odp_append_end(std::uint8_t* out, std::uint32_t pos);

// Request checks: 0, or the type that failed (-1 when that type is 0). They prepare the
// slots: empty values for discovery, query and get; filled values for set.
int odp_check_discovery_types(odp_ctx_t* ctx);
int odp_check_query_types(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count);
int odp_check_get_types(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count);
int odp_check_set_types(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count);

// Response checks over a collected list: 0, -1 missing mandatory type, -2 type out of
// range, -3 type not permitted, -4 no handler.
int odp_check_response(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count);
int odp_check_get_response(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count);
