/*
 * Turns a list of TLV types into one request for a device: the types are checked, their received
 * marks cleared, and the byte list handed to the builder that query, get or set supplied. Without
 * a device context nothing is sent and the result is -1.
 */
#include "core/runtime/ovTypedCommand.h"

#include "core/device/ovDevice.h"
#include "core/runtime/ovAppCore.h"

int ovTypedCommand::Execute(const OdpTypeList& types, ovDevice* device) {
    if (types.empty() || !device) return -1;
    // No request holds more types than the dictionary has.
    if (types.size() > kMaxTypes) return -1;
    if (m_bMarkPending) device->SetCmdState(CMDSTATE_PENDING);
    // The size check above keeps count within this array.
    std::uint8_t list[kMaxTypes] = {};
    std::uint32_t count = 0;
    for (odp_type_t type : types) {
        if (type < 2) return -1;
        device->ClearReceived(type);
        list[count++] = type;
    }
    odp_ctx_t* ctx = device->GetOdpCtx();
    if (!ctx) {
        TulLog(0, L"Error!! not send %s packet.", m_name);
        return -1;
    }
    ovDevice::Mac dest = device->GetDestAddr();
    // Zero means success; another result is logged and passed to the caller.
    int result = m_builder(ctx, dest.data(), list, count);
    if (result != 0) TulLog(0, L"send %s packet error %d", m_name, result);
    return result;
}

ovQuery::ovQuery() : ovTypedCommand(odp_query_request, false, L"query") {}
ovGet::ovGet() : ovTypedCommand(odp_get_request, true, L"get") {}
ovSet::ovSet() : ovTypedCommand(odp_set_request, true, L"set") {}
