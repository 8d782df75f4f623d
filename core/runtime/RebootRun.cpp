/*
 * Follows a device through a reboot by combining its replies with a silence timer. Each tracking
 * pass parses replies from known senders, moves the command state along and reports progress,
 * until an end state or the deadline stops the task. The upgrade tasks built on this class also
 * use it to wait for the set reply before tracking begins.
 */
#include "core/runtime/RebootRun.h"

#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/protocol/ovPacket.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovCoreFactory.h"
#include "platform/win32/TickClock.h"

RebootRun::RebootRun(ovCoreFactory* factory, CMSGCmdBlk* block) : Runnable(factory, block) {
    SetType(RUN_REBOOT);
}

void RebootRun::Run() {
    m_dwStartTick = GetTickCount();
    while (!IsStopped())
        TrackingPass();
    Finish(kFinalState);
}

void RebootRun::TrackReboot() {
    if (IsStopped())
        return;
    ovDevice* device = Device();
    switch (device->GetCmdState()) {
    // An unacknowledged set (the frame or its reply was lost) is tracked as an acknowledged
    // one: only 10 s of silence count as the reboot.
    case CMDSTATE_PENDING:
    case CMDSTATE_DONE:
        // The time is taken before the state changes, so the silence test measures from the start
        // of this wait.
        m_dwHeardTime = GetTickCount();
        device->SetCmdState(CMDSTATE_WAIT_REBOOT);
        break;
    case CMDSTATE_ERROR:
    case CMDSTATE_AUTH_ERROR:
    case CMDSTATE_BACK:
        Stop();
        break;
    case CMDSTATE_WAIT_REBOOT:
        // Unsigned subtraction stays correct when the tick counter wraps: from 0xFFFFF000 to
        // 0x00001710 is 10000 ms, which just counts as silent.
        if (static_cast<DWORD>(GetTickCount() - m_dwHeardTime) >= kSilentAfterMs)
            device->SetCmdState(CMDSTATE_SILENT);
        break;
    default:
        break;
    }
    Sleep(1);
}

void RebootRun::ParseFromKnownSender(ovPacket* packet, bool (*accept)(WORD code)) {
    BYTE sender[6] = {};
    // The sender may be any device with a record, but the packet is parsed into this task's own
    // device. Packets too short to hold a sender are dropped.
    if (!accept(PduCode(packet)) || !PduSender(packet, sender) || !Factory()->FindDeviceByMac(sender))
        return;
    Parse(Device(), packet);
}

void RebootRun::TrackingPass() {
    while (ovPacket* packet = PopPacket(kTrackPopMs)) {
        ParseFromKnownSender(packet, [](WORD code) {
            return code == ODP_QUERY_RESPONSE || code == ODP_ERROR_RESPONSE || code == ODP_SET_RESPONSE;
        });
        TrackReboot();
        delete packet;
        Sleep(1);
    }
    // Runs again after the packets end, because a silent device delivers none and its timer would
    // otherwise not be checked.
    TrackReboot();
    // Checked only between passes, so steady replies less than 5000 ms apart postpone it.
    CheckDeadline(GetTickCount() - m_dwStartTick);
    if (!IsStopped())
        NotifyProgress();
}

bool RebootRun::DeviceFailed() const {
    const int state = Device()->GetCmdState();
    return state == CMDSTATE_ERROR || state == CMDSTATE_AUTH_ERROR;
}

bool RebootRun::AwaitSetReply() {
    Sleep(1);
    ovPacket* packet = PopPacket(kSetReplyMs);
    // Only a missing packet gives false; a packet with another code or an unknown sender uses up
    // the wait and still returns true.
    if (!packet)
        return false;
    ParseFromKnownSender(packet,
                         [](WORD code) { return code == ODP_ERROR_RESPONSE || code == ODP_SET_RESPONSE; });
    if (DeviceFailed())
        Stop();
    delete packet;
    return true;
}
