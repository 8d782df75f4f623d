/*
 * Sends one discovery request to the device's destination address and returns the sender's result,
 * or -1 when no request could be made.
 */
#include "core/runtime/ovDiscovery.h"

#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovAppCore.h"

int ovDiscovery::Execute(const OdpTypeList&, ovDevice* device) {
    if (!device) return -1;
    // Runs before the address and context checks, so the device is cleared even when no request
    // goes out.
    device->ClearAllReceived();
    // Without a group address there is nobody to ask: no frame is built.
    if (!g_OdpMulticastMac.IsValid()) {
        TulLog(0, L"no ODP group address ([ODP] GroupAddress), discovery request not sent");
        return -1;
    }
    odp_ctx_t* ctx = device->GetOdpCtx();
    if (!ctx) {
        TulLog(0, L"Error!! not send discovery packet.");
        return -1;
    }
    ovDevice::Mac dest = device->GetDestAddr();
    int result = odp_discovery_request(ctx, dest.data());
    if (result != 0) TulLog(0, L"send discovery packet error %d", result);
    return result;
}
