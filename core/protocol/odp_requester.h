#pragma once
// The ODP requester: one context per device, the four request builders and the receive
// path. Calls on one context (builders and odp_receive, callbacks included) are serialised
// by the context's lock.
#include "core/protocol/odp_auth.h"
#include "core/protocol/odp_frame.h"
#include "core/protocol/odp_tlv.h"

#include <cstdint>
#include <mutex>

enum : int {
    ODP_OK = 0,
    ODP_ERR_AUTH = 1,
    ODP_ERR_UNSUPPORTED = 2,
    ODP_ERR_CALLBACK = 4,
    ODP_ERR_OK_CALLBACK = 5,
    ODP_ERR_FAIL = 255,
};

using odp_send_cb_t = int (*)(const std::uint8_t* dest, std::uint32_t length, const std::uint8_t* pdu,
                              const odp_exchange_t* exchange);
// 0 when the id belongs to an outstanding request; flag is always 0.
using odp_check_trans_id_cb_t = int (*)(odp_ctx_t* ctx, const std::uint8_t* peer_mac, int flag,
                                        std::uint32_t trans_id);
// 0 when a new id was drawn into *trans_id.
using odp_next_trans_id_cb_t = int (*)(odp_ctx_t* ctx, const std::uint8_t* peer_mac, std::uint32_t* trans_id);
// Optional diagnostics; without it the module writes nothing.
using odp_log_cb_t = void (*)(int level, const char* message);

// Read once by odp_init; the caller may reuse the record.
struct odp_params_t {
    std::uint8_t own_mac[6];
    odp_key_cb_t get_key;
    odp_send_cb_t send_pdu;
    odp_check_trans_id_cb_t check_trans_id;
    odp_next_trans_id_cb_t get_next_trans_id;
    odp_recv_handler_t ok_cb;    // empty set responses; receive handler of type 0
    odp_recv_handler_t error_cb; // receive handler of type 1
    odp_log_cb_t log;
};

struct odp_tlv_reg_t {
    std::uint32_t type;
    odp_recv_handler_t recv;
    odp_fill_handler_t fill;
};

struct odp_ctx_t {
    odp_exchange_t* exchange;
    std::uint8_t own_mac[6];
    odp_tlv_slot_t slots[ODP_TLV_COUNT];
    odp_key_cb_t get_key;
    odp_send_cb_t send_pdu;
    odp_check_trans_id_cb_t check_trans_id;
    odp_next_trans_id_cb_t get_next_trans_id;
    odp_log_cb_t log;
    // Serialises the builders and odp_receive on this context (recursive: a callback may
    // call back into its own context).
    std::recursive_mutex lock;
};

// A new context, or null with *error = -1 when memory could not be had (*error = 0 otherwise).
odp_ctx_t* odp_init(const odp_params_t* params, const odp_tlv_reg_t* table, std::uint32_t rows, int* error);
void odp_exit(odp_ctx_t* ctx);

// Builders: 0 when the PDU went to the send callback, 255 otherwise.
int odp_discovery_request(odp_ctx_t* ctx, const std::uint8_t dest[6]);
int odp_query_request(odp_ctx_t* ctx, const std::uint8_t dest[6], const std::uint8_t* types,
                      std::uint32_t count);
int odp_get_request(odp_ctx_t* ctx, const std::uint8_t dest[6], const std::uint8_t* types,
                    std::uint32_t count);
// Query or get by code; any other code gives 255.
int odp_send_request(odp_ctx_t* ctx, const std::uint8_t dest[6], const std::uint8_t* types,
                     std::uint32_t count, std::uint16_t code);
int odp_set_request(odp_ctx_t* ctx, const std::uint8_t dest[6], const std::uint8_t* types,
                    std::uint32_t count);

// Parses one received PDU (the frame from byte 14 on): ODP_OK, ODP_ERR_AUTH,
// ODP_ERR_UNSUPPORTED, ODP_ERR_CALLBACK, the ok callback's own result, or ODP_ERR_FAIL.
int odp_receive(odp_ctx_t* ctx, const std::uint8_t* pdu, std::uint32_t length);

// Internal steps, exposed for their tests.
int odp_encode_set_tlvs(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count, std::uint8_t* out,
                        std::uint32_t* length);
int odp_store_tlvs(odp_ctx_t* ctx, const std::uint8_t* tlvs, std::uint32_t length);
int odp_call_set_cbs(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count);
int odp_call_error_cbs(odp_ctx_t* ctx, const std::uint8_t* types, std::uint32_t count);
int odp_call_ok_cb(odp_ctx_t* ctx);
