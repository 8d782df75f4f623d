/*
 * Runs an ordinary exchange or a discovery scan by popping packets, sorting them by PDU code and
 * parsing them into the sender's device record. Discovery responses may create a record, which is
 * announced to the observers in a block of its own; other responses need a sender that is already
 * known. When the packets end, the task sets the device's error state if needed and hands its own
 * block back through Finish.
 */
#include "core/runtime/CommonRun.h"

#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/protocol/odp_requester.h"
#include "core/protocol/ovPacket.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/TickClock.h"

#include <algorithm>

namespace {
constexpr odp_type_t kIPv4Type = 7;
}

CommonRun::CommonRun(ovCoreFactory* factory, CMSGCmdBlk* block) : Runnable(factory, block) {
    SetType(RUN_COMMON);
}

void CommonRun::Run() {
    m_dwStartTick = GetTickCount();
    bool seen = false;
    int last = -1;
    while (ovPacket* packet = PopPacket(GetTimeout())) {
        CheckDeadline(GetTickCount() - m_dwStartTick);
        // Reset for each packet, so after the loop it describes the last packet only, and stays -1
        // if that one was not parsed.
        last = -1;
        const WORD code = PduCode(packet);
        BYTE sender[6] = {};
        PduSender(packet, sender);
        if (code == ODP_DISCOVERY_RESPONSE) {
            seen = true;
            last = OnDiscoveryResponse(packet, sender);
        } else if (code == ODP_QUERY_RESPONSE || code == ODP_ERROR_RESPONSE || code == ODP_GET_RESPONSE ||
                   code == ODP_SET_RESPONSE) {
            seen = true;
            last = OnResponse(packet, sender);
        }
        delete packet;
        Sleep(1);
        // In a scan an error response is only logged, so one refusing device does not end it.
        // Otherwise a reply parsed with result 0 ends the task, except a discovery response, since
        // other devices may still answer.
        if (GetCmdBlk()->m_nCmdIndex == REQ_DISCOVERY && code == ODP_ERROR_RESPONSE)
            TulLog(0,
                   L"[DISCOVERY] device = [%02X-%02X-%02X-%02X-%02X-%02X] response fail, utility can't add "
                   L"this device",
                   sender[0], sender[1], sender[2], sender[3], sender[4], sender[5]);
        else if (last == 0 && code != ODP_DISCOVERY_RESPONSE)
            Stop();
    }
    // Requires at least one recognised response: silence alone does not set the error state here.
    if (seen && last != 0 && Device())
        Device()->SetCmdState(CMDSTATE_ERROR);
    Finish(0);
}

int CommonRun::OnDiscoveryResponse(ovPacket* packet, const BYTE sender[6]) {
    ovDevice* device = Factory()->FindDeviceByMac(sender);
    const bool added = !device;
    if (!device)
        device = AddNewDevice(packet, sender);
    // A busy device is left alone, so its record is neither parsed into nor marked alive by this
    // response.
    if (!device || device->IsBusy())
        return -1;
    const BYTE* source = packet->GetData() + 6;
    const ovDevice::Mac dest = device->GetDestAddr();
    // The destination is switched to the sender's address only if it is not yet the device's own
    // MAC and the sender named in the PDU equals the source address in the frame header.
    if (!std::equal(dest.begin(), dest.end(), device->GetMac()) && std::equal(sender, sender + 6, source))
        device->SetDestAddr(sender);
    const int result = Parse(device, packet);
    device->MarkAlive();
    // Announced only after parsing, so observers receive a record that already holds the
    // response's data.
    if (added)
        NotifyNewDevice(device);
    return result;
}

ovDevice* CommonRun::AddNewDevice(ovPacket* packet, const BYTE sender[6]) {
    if (Factory()->GetDeviceCount() >= kMaxDevices)
        return nullptr;
    auto* device = new ovDevice(sender, packet->GetData() + 6);
    if (!device->HasValidId()) {
        TulLog(2, L"invalid device, id = %d", static_cast<int>(device->GetId()));
        delete device;
        return nullptr;
    }
    // The factory holds the record only when AddDevice succeeds; on refusal it is still owned here
    // and must be deleted.
    if (!Factory()->AddDevice(device)) {
        delete device;
        return nullptr;
    }
    return device;
}

void CommonRun::NotifyNewDevice(ovDevice* device) {
    auto* block = new CMSGCmdBlk;
    block->m_nCmdBlk = CMD_DISCOVERY;
    block->m_uState = GetCmdBlk()->m_uState + 1;
    block->m_uMsgId = WM_POLLER;
    block->m_pDevice = device;
    HandOver(block);
}

int CommonRun::OnResponse(ovPacket* packet, const BYTE sender[6]) {
    ovDevice* device = Factory()->FindDeviceByMac(sender);
    if (!device)
        return -1;
    const int result = Parse(device, packet);
    // Parses the same packet a second time when type 7 is neither marked as received nor has any
    // data in its slot; the first result is still the one returned.
    if (!device->HasReceived(ReceivedBit(kIPv4Type)) && SlotLength(device, kIPv4Type) == 0)
        Parse(device, packet);
    device->MarkAlive();
    return result;
}
