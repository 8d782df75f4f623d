/*
 * Holds the TLV dictionary and the codec that turns lists of type numbers into request bytes and
 * received bytes back into type lists. For a request, one of the request checks runs first and
 * leaves the values in the context's slots; odp_encode_tlvs then reads those slots and closes the
 * list with an End TLV. For a response, odp_collect_types extracts the types and a response check
 * compares them with the dictionary and the slots' receive handlers. Nothing here takes the
 * context's lock, so callers that share a context must already hold it.
 */
#include "core/protocol/odp_tlv.h"

#include "core/protocol/odp_requester.h"

#include <cstring>

namespace {

// Dictionary rows give type, minimum length, maximum length, then the discovery, query, get and
// set permissions. The checks index the table by type number, so a row must sit at the position of
// its type.
constexpr std::uint32_t N = ODP_PERM_NONE;
constexpr std::uint32_t M = ODP_PERM_MANDATORY;
constexpr std::uint32_t O = ODP_PERM_OPTIONAL;

enum class Column { Discovery, Query, Get, Set };

std::uint32_t Permission(const odp_tlv_desc_t& d, Column c) {
    switch (c) {
    case Column::Discovery: return d.perm_discovery;
    case Column::Query: return d.perm_query;
    case Column::Get: return d.perm_get;
    case Column::Set: return d.perm_set;
    }
    return N;
}

// A failed type as the checks report it: never 0, which means success.
int Failed(std::uint32_t type) {
    // Type 0 can fail in odp_check_set_types when its slot has no fill handler or the handler
    // reports an error.
    return type == 0 ? -1 : static_cast<int>(type);
}

// Empties the slots of the listed types after checking their permission in the column.
int PrepareEmpty(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count, Column column) {
    if (count && !types) return -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t t = types[i];
        // The range test must come first because the type indexes the table. Slots emptied before
        // a failing type stay empty.
        if (t >= ODP_TLV_COUNT || Permission(odp_tlv_dictionary[t], column) == N) return Failed(t);
        odp_tlv_slot_t& slot = ctx->slots[t];
        slot.length = 0;
        std::memset(slot.value, 0, ODP_TLV_MAX_LENGTH);
    }
    return 0;
}

int CheckResponse(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count, Column column) {
    // Starts at 1 because the End TLV is mandatory in the table, yet odp_collect_types leaves the
    // final one out of its count.
    for (std::uint32_t t = 1; t < ODP_TLV_COUNT; ++t)
        if (odp_tlv_dictionary[t].perm_get == M && !odp_type_in_list(t, types, count)) return -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t t = types[i];
        if (t == ODP_TLV_END) return 0;
        if (t >= ODP_TLV_COUNT) return -2;
        if (Permission(odp_tlv_dictionary[t], column) == N) return -3;
        const odp_tlv_slot_t& slot = ctx->slots[t];
        if (!slot.enabled || !slot.recv) return -4;
    }
    return 0;
}

} // namespace

// clang-format off
const odp_tlv_desc_t odp_tlv_dictionary[ODP_TLV_COUNT] = {
    {0, 0, 0, M, M, M, M, "End of PDU"},
    {1, 2, 255, N, N, N, N, "Error"},
    {2, 1, 255, M, O, O, N, "Capabilities"},
    {3, 6, 6, M, O, O, N, "System MAC"},
    {4, 1, 255, O, O, O, N, "Device Model"},
    {5, 1, 255, O, O, O, N, "FW Version"},
    {6, 2, 2, O, O, O, O, "DHCP Setting"},
    {7, 4, 4, O, O, O, O, "IPv4 Address"},
    {8, 4, 4, O, O, O, O, "IPv4 Netmask"},
    {9, 4, 4, O, O, O, O, "IPv4 Gateway"},
    {10, 4, 4, O, O, O, O, "IPv4 DNS Server 1"},
    {11, 4, 4, O, O, O, O, "IPv4 DNS Server 2"},
    {12, 4, 4, O, O, O, O, "IPv4 NTP Server 1"},
    {13, 1, 255, O, O, O, O, "IPv4 DNS Server 1(Domain Name)"},
    {14, 1, 255, N, N, O, O, "SNMP GET Community"},
    {15, 1, 255, N, N, O, O, "SNMP SET Community"},
    {16, 1, 255, O, O, O, O, "SNMP TRAP Community"},
    {17, 4, 4, O, O, O, O, "SNMP TRAP Server1"},
    {18, 4, 4, O, O, O, O, "IPv4 Syslog server 1"},
    {19, 1, 255, O, O, O, O, "IPv4 Syslog server 1(Domain Name)"},
    {20, 4, 4, O, O, O, O, "IPv4 Syslog server 2"},
    {21, 1, 255, O, O, O, O, "IPv4 Syslog server 2(Domain Name)"},
    {22, 1, 255, O, O, O, O, "System Name"},
    {23, 4, 255, N, N, N, O, "Password"},
    {24, 1, 255, O, O, O, O, "Location"},
    {25, 0, 0, N, N, N, O, "DHCP renew action"},
    {26, 0, 0, N, N, N, O, "Device reboot action"},
    {27, 2, 2, N, N, N, O, "Locator LED flash"},
    {28, 1, 255, O, O, O, N, "Device IPv4 Web GUI URL"},
    {29, 1, 255, O, O, O, N, "F/W Upgraded Protocol information 1"},
    {30, 1, 255, O, O, O, N, "F/W Upgraded Protocol information 2"},
    {31, 1, 255, N, N, N, O, "TFTP F/W Upgraded"},
    {32, 0, 0, N, N, N, O, "Reboot After F/W upgrade OK"},
    {33, 2, 2, O, O, O, N, "Device Type"},
    {34, 0, 0, N, N, N, O, "Explicit Save"},
    {35, 2, 2, O, O, O, N, "AP Operational Mode"},
    {36, 0, 0, N, N, N, O, "Reset Configuration to Default"},
    {37, 4, 4, O, O, O, N, "Device Uptime"},
    {38, 2, 2, O, O, O, N, "DHCP Status"},
    {39, 2, 2, O, O, O, O, "Locator LED Control"},
    {40, 4, 4, O, O, O, O, "Locator LED Setting"},
    {41, 1, 255, N, N, O, N, "Serial Number"},
    {42, 1, 255, O, O, O, N, "HW Version"},
    {43, 1, 2, O, O, O, N, "Password Security"},
    {44, 1, 255, O, O, N, N, "Salt"},
    {45, 2, 2, O, O, O, O, "Skyvane"},
    {46, 1, 255, O, O, O, O, "AC Discovery"},
    {47, 16, 16, O, O, O, N, "Link-local IPv6 Address"},
    {48, 16, 16, O, O, O, O, "The latest Global Unicast IPv6 Address"},
};
// clang-format on

const std::uint8_t odp_discovery_types[ODP_DISCOVERY_TYPE_COUNT] = {2, 3, 4};

// The bytes 2 1 5 0 0 store the types 2 and 0 and return 1: the final End TLV is recorded but not
// counted.
int odp_collect_types(const std::uint8_t* tlvs, std::uint32_t length, std::uint8_t* types) {
    if (length && !tlvs) return -1;
    std::uint32_t count = 0;
    std::uint32_t pos = 0;
    while (pos < length) {
        // Both header bytes must be present before they are read, and the count test keeps types
        // from overflowing.
        if (length - pos < 2 || count == ODP_MAX_COLLECT) return -1;
        types[count++] = tlvs[pos];
        pos += 2 + tlvs[pos + 1];
    }
    // A value length that runs past the list ends the loop with pos beyond length: for 2 5 1, pos
    // is 7 against a length of 3.
    if (pos != length) return -1;
    if (count == 0 || types[count - 1] != ODP_TLV_END) return -2;
    return static_cast<int>(count) - 1;
}

int odp_type_in_list(std::uint32_t type, const std::uint8_t* types, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (types[i] == type) return 1;
    return 0;
}

// The slots must have been prepared by a request check, or values from an earlier exchange are
// sent. When a type or the room fails, *length covers the TLVs written so far, without an End TLV.
int odp_encode_tlvs(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count, std::uint8_t* out,
                    std::uint32_t* length) {
    *length = 0;
    if (count && !types) return -1;
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t t = types[i];
        if (t >= ODP_TLV_COUNT) return static_cast<int>(t);
        const odp_tlv_slot_t& slot = ctx->slots[t];
        // The length travels in a single byte, so it is capped at 255.
        std::uint32_t n = slot.length > ODP_TLV_MAX_LENGTH ? ODP_TLV_MAX_LENGTH : slot.length;
        if (!odp_append_tlv(out, &pos, t, slot.value, n)) return -1;
        *length = pos;
    }
    *length = odp_append_end(out, pos);
    return 0;
}

bool odp_append_tlv(std::uint8_t* out, std::uint32_t* pos, std::uint32_t type, const std::uint8_t* value,
                    std::uint32_t n) {
    // Each successful append leaves two bytes free, so *pos stays within the room, the subtraction
    // cannot wrap and odp_append_end needs no test. With 2014 bytes of room, seven 255-byte values
    // take 1799; an eighth needs 259 and finds 215.
    if (ODP_TLV_ROOM - *pos < 2 + n + 2) return false; // this TLV and the End TLV
    out[*pos] = static_cast<std::uint8_t>(type);
    out[*pos + 1] = static_cast<std::uint8_t>(n);
    std::memcpy(out + *pos + 2, value, n);
    *pos += 2 + n;
    return true;
}

std::uint32_t odp_append_end(std::uint8_t* out, std::uint32_t pos) {
    out[pos] = 0;
    out[pos + 1] = 0;
    return pos + 2;
}

// After odp_check_discovery_types the values are empty, so the list is the eight bytes 2 0 3 0 4 0
// 0 0.
int odp_encode_discovery_tlvs(odp_ctx_t* ctx, std::uint8_t* out, std::uint32_t* length) {
    return odp_encode_tlvs(ctx, odp_discovery_types, ODP_DISCOVERY_TYPE_COUNT, out, length);
}

int odp_check_discovery_types(odp_ctx_t* ctx) {
    return PrepareEmpty(ctx, odp_discovery_types, ODP_DISCOVERY_TYPE_COUNT, Column::Discovery);
}

// Differs from the get check only in the column: type 14 is refused here but allowed in a get, and
// type 44 the other way round.
int odp_check_query_types(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count) {
    return PrepareEmpty(ctx, types, count, Column::Query);
}

int odp_check_get_types(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count) {
    return PrepareEmpty(ctx, types, count, Column::Get);
}

// Fill handlers run in list order and write straight into the slots, so a failure leaves the
// earlier types with their new values.
int odp_check_set_types(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count) {
    if (count && !types) return -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t t = types[i];
        if (t >= ODP_TLV_COUNT) return Failed(t);
        const odp_tlv_desc_t& d = odp_tlv_dictionary[t];
        odp_tlv_slot_t& slot = ctx->slots[t];
        if (d.perm_set == N || !slot.fill) return Failed(t);
        // Starts at 0 so that a handler which sets no length passes only for types that allow an
        // empty value, such as 26. For type 23 a length of 3 is below the minimum of 4 and returns
        // 23.
        std::uint8_t n = 0;
        if (slot.fill(t, &n, slot.value, ctx->exchange) != 0) return Failed(t);
        if (n < d.min_length || n > d.max_length) return Failed(t);
        slot.length = n;
    }
    return 0;
}

int odp_check_response(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count) {
    return CheckResponse(ctx, types, count, Column::Query);
}

// Type 41 is accepted here but gives -3 in odp_check_response, where its query permission is none.
int odp_check_get_response(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count) {
    return CheckResponse(ctx, types, count, Column::Get);
}
