/*
 * Builds and sends ODP requests and takes in the responses, with one context holding a value slot
 * per TLV type. A request draws a transaction id, checks its types, encodes them, fills the
 * header, authenticates if its code asks for it and hands the PDU to send_pdu. A response passes
 * the version, code, transaction and authentication checks before its TLVs reach the slots and
 * then the handlers. Both directions hold the context lock and share ctx->exchange, which carries
 * the current peer and transaction id. Several failures on the receive side also leave a two-byte
 * verdict in the Error slot.
 */
#include "core/protocol/odp_requester.h"

#include <cstring>
#include <new>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr std::uint32_t kPaddedPdu = 46; // the PDU of a minimum-size Ethernet frame

void Log(const odp_ctx_t* ctx, int level, const char* message) {
    if (ctx->log) ctx->log(level, message);
}

// Replaces whatever the Error slot held, including an error the device sent, and calls no handler.
void SetVerdict(odp_ctx_t* ctx, std::uint8_t code, std::uint8_t detail) {
    odp_tlv_slot_t& slot = ctx->slots[ODP_TLV_ERROR];
    slot.value[0] = code;
    slot.value[1] = detail;
    slot.length = 2;
}

// The first matching row wins if a type is listed twice; a null table has no rows.
const odp_tlv_reg_t* FindRow(const odp_tlv_reg_t* table, std::uint32_t rows, std::uint32_t type) {
    for (std::uint32_t i = 0; table && i < rows; ++i)
        if (table[i].type == type) return &table[i];
    return nullptr;
}

// A slot is enabled only by a handler for a direction the dictionary permits. A type that can only
// be set, registered with recv alone, stays disabled.
void InitSlot(odp_tlv_slot_t& slot, std::uint32_t type, const odp_tlv_reg_t* row) {
    const odp_tlv_desc_t& d = odp_tlv_dictionary[type];
    slot.desc = &d;
    if (!row) return;
    if ((d.perm_discovery != ODP_PERM_NONE || d.perm_get != ODP_PERM_NONE) && row->recv) {
        slot.recv = row->recv;
        slot.enabled = 1;
    }
    if (d.perm_set != ODP_PERM_NONE && row->fill) {
        slot.fill = row->fill;
        slot.enabled = 1;
    }
}

// The common steps of every builder; prepare checks the slots, encode writes the TLV list.
template <class Prepare, class Encode>
int BuildAndSend(odp_ctx_t* ctx, const std::uint8_t* dest, std::uint16_t code, Prepare prepare,
                 Encode encode) {
    if (!ctx || !dest) return ODP_ERR_FAIL;
    // Held while the callbacks run. The mutex is recursive, so a callback may call into the same
    // context on this thread.
    Guard guard(ctx->lock);
    // Zeroed so that the auth field is zero when the authenticator is computed, and stays zero for
    // codes without the auth bit, such as 0x8000 and 0x0002.
    std::uint8_t pdu[ODP_MAX_PDU] = {};
    std::uint32_t id = 0;
    // Drawn before the type checks, so a request they refuse has already taken an id.
    if (!ctx->get_next_trans_id || ctx->get_next_trans_id(ctx, dest, &id) != 0) return ODP_ERR_FAIL;
    ctx->exchange->trans_id = id;
    // Must precede encode, which enciphers a Password value with the key of this peer.
    std::memcpy(ctx->exchange->peer_mac, dest, 6);
    if (prepare() != 0) return ODP_ERR_FAIL;
    std::uint32_t tlvLength = 0;
    if (encode(pdu + ODP_HEADER_SIZE, &tlvLength) != 0) return ODP_ERR_FAIL;
    // The whole header has to be in place before authentication, since the HMAC covers it.
    odp_put_be16(pdu + ODP_OFF_VERSION, ODP_VERSION);
    odp_put_be16(pdu + ODP_OFF_CODE, code);
    std::memcpy(pdu + ODP_OFF_MY_ADDRESS, ctx->own_mac, 6);
    odp_put_be32(pdu + ODP_OFF_TRANS_ID, id);
    std::uint32_t length = ODP_HEADER_SIZE + tlvLength;
    // A request without its credential is not sent: the device would only refuse it.
    if ((code & ODP_CODE_AUTH) &&
        odp_compute_auth(ctx->get_key, ctx->exchange->peer_mac, pdu, length, pdu + ODP_OFF_AUTH) != 0) {
        Log(ctx, 1, "odp: no credential for the request, not sent");
        return ODP_ERR_FAIL;
    }
    // ODP_OK says that the PDU was built, not that it was delivered; the outcome of send_pdu is
    // not looked at.
    if (ctx->send_pdu) ctx->send_pdu(dest, length, pdu, ctx->exchange);
    return ODP_OK;
}

// A padded minimum frame: the PDU ends with its first End TLV. The walk reads only the
// 46 bytes received.
std::uint32_t TrimPadding(const std::uint8_t* pdu, std::uint32_t length) {
    if (length != kPaddedPdu) return length;
    // With a 4-byte value in the first TLV, the walk goes from 34 to 40; an End there gives a
    // length of 42 and drops 4 bytes of padding.
    std::uint32_t pos = ODP_HEADER_SIZE;
    while (pos < length) {
        if (pdu[pos] == ODP_TLV_END) return pos + 2 <= length ? pos + 2 : length;
        if (pos + 1 >= length) break;
        // May step past the end on a broken list; the loop then stops and the length is left
        // untrimmed for the later checks to judge.
        pos += 2 + pdu[pos + 1];
    }
    return length;
}

// Request codes are turned away, as this side only asks.
bool IsResponseCode(std::uint16_t code) {
    return code == ODP_ERROR_RESPONSE || code == ODP_DISCOVERY_RESPONSE || code == ODP_QUERY_RESPONSE ||
           code == ODP_GET_RESPONSE || code == ODP_SET_RESPONSE;
}

int ReceiveError(odp_ctx_t* ctx, const std::uint8_t* tlvs, std::uint32_t n) {
    // Reading one byte is valid because odp_receive passes on at least one. A list that starts
    // with another type is accepted without being stored.
    if (tlvs[0] != ODP_TLV_ERROR) return ODP_OK;
    std::uint8_t types[ODP_MAX_COLLECT];
    int count = odp_collect_types(tlvs, n, types);
    if (count <= 0 || odp_store_tlvs(ctx, tlvs, n) != 0) {
        Log(ctx, 1, "odp: malformed error response");
        SetVerdict(ctx, 0xFF, 0);
        return ODP_ERR_FAIL;
    }
    if (odp_call_error_cbs(ctx, types, static_cast<std::uint32_t>(count)) != 0) {
        SetVerdict(ctx, ODP_ERR_CALLBACK, 0);
        return ODP_ERR_CALLBACK;
    }
    return ODP_OK;
}

// The ok callback runs only when the list starts with two zero bytes; any other list returns
// ODP_OK without it.
int ReceiveSetOk(odp_ctx_t* ctx, const std::uint8_t* tlvs, std::uint32_t n) {
    // Reads the first two list bytes only when they were received.
    if (n < 2 || tlvs[0] != 0 || tlvs[1] != 0) return ODP_OK;
    int result = odp_call_ok_cb(ctx);
    // The slot keeps only the low byte of the result while the caller gets all of it: 300 is
    // stored as 44 but returned as 300.
    if (result != 0) SetVerdict(ctx, ODP_ERR_OK_CALLBACK, static_cast<std::uint8_t>(result));
    return result;
}

// The order matters: the types are accepted before any slot changes, and all values are stored
// before the first handler runs.
int ReceiveData(odp_ctx_t* ctx, std::uint16_t code, const std::uint8_t* tlvs, std::uint32_t n) {
    std::uint8_t types[ODP_MAX_COLLECT];
    int count = odp_collect_types(tlvs, n, types);
    if (count <= 0) {
        Log(ctx, 1, "odp: response without TLVs or with a broken TLV list");
        SetVerdict(ctx, 0xFF, 0);
        return ODP_ERR_FAIL;
    }
    auto listed = static_cast<std::uint32_t>(count);
    int check = code == ODP_GET_RESPONSE ? odp_check_get_response(ctx, types, listed)
                                         : odp_check_response(ctx, types, listed);
    if (check != 0) {
        Log(ctx, 1, "odp: response lists an unsupported type");
        SetVerdict(ctx, ODP_ERR_UNSUPPORTED, 0);
        return ODP_ERR_UNSUPPORTED;
    }
    if (odp_store_tlvs(ctx, tlvs, n) != 0) {
        Log(ctx, 1, "odp: response carries a value of the wrong length");
        SetVerdict(ctx, 0xFF, 0);
        return ODP_ERR_FAIL;
    }
    if (odp_call_set_cbs(ctx, types, listed) != 0) {
        SetVerdict(ctx, ODP_ERR_CALLBACK, 0);
        return ODP_ERR_CALLBACK;
    }
    return ODP_OK;
}

// Stops at the first failure and returns the type that caused it, or -1 for type 0, since 0 means
// success. Handlers that ran earlier are not undone. A type without a handler counts as a failure.
int CallReceiveHandlers(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t t = types[i];
        if (t >= ODP_TLV_COUNT) return static_cast<int>(t);
        odp_tlv_slot_t& slot = ctx->slots[t];
        if (!slot.recv) return t == 0 ? -1 : static_cast<int>(t);
        if (slot.recv(t, static_cast<std::uint8_t>(slot.length), slot.value, ctx->exchange) != 0)
            return t == 0 ? -1 : static_cast<int>(t);
    }
    return 0;
}

} // namespace

odp_ctx_t* odp_init(const odp_params_t* params, const odp_tlv_reg_t* table, std::uint32_t rows, int* error) {
    // Stays -1 on every path that returns null.
    if (error) *error = -1;
    if (!params) return nullptr;
    auto* ctx = new (std::nothrow) odp_ctx_t{};
    if (!ctx) return nullptr;
    ctx->exchange = new (std::nothrow) odp_exchange_t{};
    if (!ctx->exchange) {
        delete ctx;
        return nullptr;
    }
    // The parameters and handlers are copied, so neither params nor table has to outlive this
    // call.
    std::memcpy(ctx->own_mac, params->own_mac, 6);
    ctx->get_key = params->get_key;
    ctx->send_pdu = params->send_pdu;
    ctx->check_trans_id = params->check_trans_id;
    ctx->get_next_trans_id = params->get_next_trans_id;
    ctx->log = params->log;
    for (std::uint32_t t = 0; t < ODP_TLV_COUNT; ++t) InitSlot(ctx->slots[t], t, FindRow(table, rows, t));
    // Set after the table loop, so for End and Error the callbacks from params replace any handler
    // the table gave.
    ctx->slots[ODP_TLV_END].enabled = 1;
    ctx->slots[ODP_TLV_END].recv = params->ok_cb;
    ctx->slots[ODP_TLV_ERROR].enabled = 1;
    ctx->slots[ODP_TLV_ERROR].recv = params->error_cb;
    ctx->slots[ODP_TLV_CAPABILITIES].enabled = 1;
    if (error) *error = 0;
    return ctx;
}

// Takes no lock, so no other call may be using the context or start afterwards.
void odp_exit(odp_ctx_t* ctx) {
    if (!ctx) return;
    explicit_bzero(ctx->slots, sizeof ctx->slots); // the Password slot holds a clear text
    delete ctx->exchange;
    delete ctx;
}

int odp_discovery_request(odp_ctx_t* ctx, const std::uint8_t dest[6]) {
    return BuildAndSend(
        ctx, dest, ODP_DISCOVERY_REQUEST, [&] { return odp_check_discovery_types(ctx); },
        [&](std::uint8_t* out, std::uint32_t* n) { return odp_encode_discovery_tlvs(ctx, out, n); });
}

int odp_send_request(odp_ctx_t* ctx, const std::uint8_t dest[6], const std::uint8_t* types,
                     std::uint32_t count, std::uint16_t code) {
    // A set request is refused here because it goes through odp_set_request, with its own check
    // and encoder.
    if (code != ODP_QUERY_REQUEST && code != ODP_GET_REQUEST) return ODP_ERR_FAIL;
    return BuildAndSend(
        ctx, dest, code,
        [&] {
            return code == ODP_QUERY_REQUEST ? odp_check_query_types(ctx, types, count)
                                             : odp_check_get_types(ctx, types, count);
        },
        [&](std::uint8_t* out, std::uint32_t* n) { return odp_encode_tlvs(ctx, types, count, out, n); });
}

int odp_query_request(odp_ctx_t* ctx, const std::uint8_t dest[6], const std::uint8_t* types,
                      std::uint32_t count) {
    return odp_send_request(ctx, dest, types, count, ODP_QUERY_REQUEST);
}

int odp_get_request(odp_ctx_t* ctx, const std::uint8_t dest[6], const std::uint8_t* types,
                    std::uint32_t count) {
    return odp_send_request(ctx, dest, types, count, ODP_GET_REQUEST);
}

int odp_set_request(odp_ctx_t* ctx, const std::uint8_t dest[6], const std::uint8_t* types,
                    std::uint32_t count) {
    return BuildAndSend(
        ctx, dest, ODP_SET_REQUEST, [&] { return odp_check_set_types(ctx, types, count); },
        [&](std::uint8_t* out, std::uint32_t* n) { return odp_encode_set_tlvs(ctx, types, count, out, n); });
}

// Writes the current slot values of the listed types, then the End TLV. On failure length stays 0
// and the result is the offending type, -1 for type 0 or a failed append, or the cipher's own
// result, such as 255.
int odp_encode_set_tlvs(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count, std::uint8_t* out,
                        std::uint32_t* length) {
    *length = 0;
    // A null list is accepted with a count of 0 and gives just the End TLV.
    if (count && !types) return -1;
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t t = types[i];
        if (t >= ODP_TLV_COUNT) return static_cast<int>(t);
        const odp_tlv_slot_t& slot = ctx->slots[t];
        const odp_tlv_desc_t& d = odp_tlv_dictionary[t];
        if (!slot.enabled || slot.length < d.min_length || slot.length > d.max_length)
            return t == 0 ? -1 : static_cast<int>(t);
        // A copy is enciphered so that the slot keeps its clear text and can be sent again.
        std::uint8_t value[ODP_TLV_MAX_LENGTH];
        std::memcpy(value, slot.value, sizeof value);
        int r = 0;
        if (t == ODP_TLV_PASSWORD) r = odp_encrypt_password_tlv(ctx->get_key, ctx->exchange->peer_mac, value);
        if (r == 0 && !odp_append_tlv(out, &pos, t, value, slot.length)) r = -1;
        // Wiped before the result is tested, so the failure path clears it too.
        explicit_bzero(value, sizeof value);
        if (r != 0) return r;
    }
    *length = odp_append_end(out, pos);
    return 0;
}

int odp_store_tlvs(odp_ctx_t* ctx, const std::uint8_t* tlvs, std::uint32_t length) {
    // Every TLV is checked before any slot changes: a value whose length lies outside its
    // type's bounds rejects the whole list, so no handler sees a value shorter or longer
    // than its type's form.
    std::uint32_t pos = 0;
    while (pos < length) {
        if (length - pos < 2) return -1;
        std::uint32_t t = tlvs[pos], n = tlvs[pos + 1];
        // Subtracting from length avoids overflow: with 5 bytes at position 0 and n of 4, only 3
        // remain after the type and length bytes, so the list is refused.
        if (t >= ODP_TLV_COUNT || length - pos - 2 < n) return -1;
        const odp_tlv_desc_t& d = odp_tlv_dictionary[t];
        if (n < d.min_length || n > d.max_length) return -1;
        pos += 2 + n;
    }
    for (pos = 0; pos < length;) {
        std::uint32_t t = tlvs[pos], n = tlvs[pos + 1];
        odp_tlv_slot_t& slot = ctx->slots[t];
        std::memcpy(slot.value, tlvs + pos + 2, n);
        // Clears what a longer earlier value left behind.
        std::memset(slot.value + n, 0, sizeof slot.value - n);
        slot.length = n;
        if (t == ODP_TLV_PASSWORD) {
            // The sender used the key of this side's MAC. A failure here comes after slots have
            // been written, and the callers then run no handlers.
            int r = odp_decrypt_password_tlv(ctx->get_key, ctx->own_mac, slot.value);
            if (r != 0) return r;
        }
        pos += 2 + n;
    }
    return 0;
}

int odp_call_set_cbs(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count) {
    int r = CallReceiveHandlers(ctx, types, count);
    if (r != 0) Log(ctx, 1, "odp: a receive handler failed");
    return r;
}

int odp_call_error_cbs(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count) {
    int r = CallReceiveHandlers(ctx, types, count);
    if (r != 0) Log(ctx, 1, "odp: a receive handler of an error response failed");
    return r;
}

// Without a callback the result is ODP_ERR_FAIL, which ReceiveSetOk records as a verdict.
int odp_call_ok_cb(odp_ctx_t* ctx) {
    odp_tlv_slot_t& slot = ctx->slots[ODP_TLV_END];
    if (!slot.recv) return ODP_ERR_FAIL;
    return slot.recv(ODP_TLV_END, static_cast<std::uint8_t>(slot.length), slot.value, ctx->exchange);
}

int odp_receive(odp_ctx_t* ctx, const std::uint8_t* pdu, std::uint32_t length) {
    if (!ctx || !pdu) return ODP_ERR_FAIL;
    // A bare header is refused, so there is at least one TLV byte to read later.
    if (length <= ODP_HEADER_SIZE) return ODP_ERR_FAIL;
    Guard guard(ctx->lock);
    // Has to come before authentication, because the HMAC covers the PDU without the frame's
    // padding.
    length = TrimPadding(pdu, length);
    if (odp_get_be16(pdu + ODP_OFF_VERSION) != ODP_VERSION) return ODP_ERR_FAIL;
    std::uint16_t code = odp_get_be16(pdu + ODP_OFF_CODE);
    if (!IsResponseCode(code)) return ODP_ERR_FAIL;
    // Written before the transaction check, so even a response refused there changes the exchange.
    ctx->exchange->trans_id = odp_get_be32(pdu + ODP_OFF_TRANS_ID);
    std::memcpy(ctx->exchange->peer_mac, pdu + ODP_OFF_MY_ADDRESS, 6);
    // Without a check callback every response is refused. A refusal here leaves the Error slot as
    // it was.
    if (!ctx->check_trans_id ||
        ctx->check_trans_id(ctx, ctx->exchange->peer_mac, 0, ctx->exchange->trans_id) != 0)
        return ODP_ERR_FAIL;
    // Done before any TLV is read, so a mismatch changes no slot but Error. Only get and set
    // responses carry the bit; 0x0001, 0x0003 and 0x00FF go on without this check.
    if ((code & ODP_CODE_AUTH) && odp_verify_auth(ctx->get_key, ctx->exchange->peer_mac, pdu, length) != 0) {
        Log(ctx, 1, "odp: authentication mismatch");
        SetVerdict(ctx, ODP_ERR_AUTH, 0);
        return ODP_ERR_AUTH;
    }
    const std::uint8_t* tlvs = pdu + ODP_HEADER_SIZE;
    std::uint32_t n = length - ODP_HEADER_SIZE;
    if (code == ODP_ERROR_RESPONSE) return ReceiveError(ctx, tlvs, n);
    if (code == ODP_SET_RESPONSE) return ReceiveSetOk(ctx, tlvs, n);
    return ReceiveData(ctx, code, tlvs, n);
}
