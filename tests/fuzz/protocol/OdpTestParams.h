#pragma once
// Requester parameters for the tests and fuzzers: one receive callback serves the end of an
// exchange and its errors.
#include "core/protocol/odp_requester.h"

#include <cstring>

namespace odpharness {

struct TestCallbacks {
    const std::uint8_t* ownMac; // null: all zero
    odp_key_cb_t key;
    odp_send_cb_t send;
    odp_check_trans_id_cb_t checkTransId;
    odp_next_trans_id_cb_t nextTransId;
    odp_recv_handler_t receive;
};

inline odp_params_t MakeParams(const TestCallbacks& c) {
    odp_params_t params{};
    if (c.ownMac) std::memcpy(params.own_mac, c.ownMac, 6);
    params.get_key = c.key;
    params.send_pdu = c.send;
    params.check_trans_id = c.checkTransId;
    params.get_next_trans_id = c.nextTransId;
    params.ok_cb = c.receive;
    params.error_cb = c.receive;
    return params;
}

} // namespace odpharness
