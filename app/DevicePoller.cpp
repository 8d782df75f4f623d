/*
 * Polls the known devices from a thread of its own. PollerProc wakes about every millisecond to
 * look for the stop message and, once per period, walks the device list; PollDevice filters each
 * record, queues an information query with the controller and lowers the device's liveness.
 * Changes of display go to the main window as posted messages, so this thread does not touch the
 * window itself. DevicePoller holds the thread and its id under one lock, and Stop must have
 * returned before the core objects go away.
 */
#include "app/DevicePoller.h"

#include "core/base/ovSiteConfig.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/ThreadMessageQueue.h"
#include "platform/win32/TickClock.h"
#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <new>

namespace {

// The main window's step of the poller's queries (POLLER_QUERYDEV).
constexpr UINT kQueryStep = 4;

struct OldFirmware {
    DWORD type;
    const wchar_t* prefix;
};

// The row with type 0 ends the table.
constexpr OldFirmware OldFirmwareTable[] = {
    {2, L"V2.00"},
    {2, L"V2.10"},
    {2, L"V4.21"},
    {0, L""},
};

// Asked in this order; the main window's own information query asks 48 before 47.
constexpr odp_type_t kPollTypes[] = {33, 35, 4, 5, 7, 42, 47, 48, 22, 24, 39, 45, 46};

void LogDevice(BYTE level, const wchar_t* format, const ovDevice* d) {
    const BYTE* m = d->GetMac();
    TulLog(level, format, m[0], m[1], m[2], m[3], m[4], m[5], d->GetModel(), d->GetFwVersion());
}

// One query block for the device, or null when it supports none of the types.
CMSGCmdBlk* BuildQuery(ovDevice* device) {
    auto* block = new (std::nothrow) CMSGCmdBlk;
    // Out of memory just skips the device for this cycle.
    if (!block) return nullptr;
    block->m_nCmdBlk = CMD_DISCOVERY;
    block->m_nCmdIndex = REQ_QUERY;
    block->m_uState = kQueryStep;
    block->m_uMsgId = WM_POLLER;
    block->m_pDevice = device;
    device->Lock();
    for (odp_type_t type : kPollTypes)
        if (device->IsSupport(type)) block->m_TlvList.push_back(type);
    device->Unlock();
    return block;
}

void Query(ovDevice* device, ovController* controller) {
    CMSGCmdBlk* block = BuildQuery(device);
    if (!block) return;
    // BuildQuery also returns a block when no type is supported, so an empty one is dropped here
    // and not sent.
    if (block->m_TlvList.empty()) {
        const BYTE* m = device->GetMac();
        TulLog(3, L"[PollerProc] Device model = %s", device->GetModel());
        TulLog(3, L"[PollerProc] device = [%02X-%02X-%02X-%02X-%02X-%02X]", m[0], m[1], m[2], m[3], m[4], m[5]);
        TulLog(0, L"[PollerProc POLLER_QUERYDEV] pBlk be deleted");
        delete block;
        return;
    }
    // Set before the block is handed over, since another thread may start on it as soon as it is
    // queued.
    device->SetCmdState(CMDSTATE_PENDING);
    if (!controller->InsertReq(block)) {
        TulLog(0, L"[PollerProc POLLER_QUERYDEV] pBlk InsertReq failed");
        delete block;
    }
}

void PollDevice(ovDevice* device, ovAppCore* app, ovController* controller) {
    if (IsOdpMulticastMac(device->GetMac()) || IsPollerExemptMac(device->GetMac())) return;
    Sleep(0);
    // Row -1 means the device is not in the list; a busy one is left to whatever holds it.
    if (device->GetListRow() == -1 || device->IsBusy()) return;
    // A device that is not ready gains one grace step and is neither queried nor brought closer to
    // being greyed out.
    if (!device->IsPollReady()) {
        device->IncPollGrace();
        return;
    }
    const WPARAM wParam = reinterpret_cast<WPARAM>(device);
    // Comes before the firmware test, so a device with old firmware can still have its busy
    // display cleared.
    if (device->IsMarkedAlive()) PostMessage(app->GetMainWnd(), WM_CLEAR_BUSY, wParam, 0);
    if (IsOldFirmware(device)) return;
    Query(device, controller);
    // Lowered once per poll and tested right after; devices skipped above keep their value.
    device->DecLiveness();
    if (device->IsGrayedOut()) {
        LogDevice(1, L"device[%02X-%02X-%02X-%02X-%02X-%02X] gray out, Model = %s, Fw Version = %s", device);
        PostMessage(app->GetMainWnd(), WM_SET_BUSY, wParam, 0);
    }
}

// One walk over the records present when it begins; a discovery may append meanwhile.
void PollCycle(ovAppCore* app, ovController* controller, const ovDeviceList& devices) {
    const int count = devices.GetCount();
    for (int i = 0; i < count; ++i) PollDevice(devices.GetAt(i), app, controller);
}

} // namespace

bool IsPollerExemptMac(const BYTE mac[6]) {
    const auto& prefix = ovSiteConfig::Get().ExemptPrefix();
    // Without a configured prefix no address is exempt.
    return prefix && std::equal(prefix->begin(), prefix->end(), mac);
}

bool IsOldFirmware(const ovDevice* device) {
    if (!device) return false;
    // Only the first five characters count: V2.10(ABCD.1) is cut to V2.10 and matches the second
    // row if the device type is 2.
    const std::wstring version = device->GetFwVersion().substr(0, 5);
    for (const OldFirmware& row : OldFirmwareTable) {
        if (row.type == 0) break;
        if (device->GetDeviceType() == row.type && text::EqualsNoCase(version, row.prefix)) return true;
    }
    return false;
}

unsigned PollerProc(ovAppCore* app) {
    TulLog(2, L"start PollerProc thread");
    ovCoreFactory* factory = app->GetCoreFactory();
    ovController* controller = app->GetController();
    if (!factory || !controller) return 0;
    const ovDeviceList& devices = factory->GetDeviceList();
    // Starting from the current tick means the first cycle runs one full period after the thread
    // starts.
    DWORD last = GetTickCount();
    for (;;) {
        // The stop message ends the wait at once; otherwise about a millisecond passes.
        MSG msg;
        if (GetThreadMessage(&msg, 1) && msg.message == WM_STOP_POLLER) {
            TulLog(2, L"stop PollerProc thread");
            return 0;
        }
        const DWORD now = GetTickCount();
        // Unsigned subtraction survives the wrap of the tick counter: last 0xFFFFFF00 and now
        // 0x00001388 give 256 + 5000 = 5256, so a cycle is due.
        if (now - last < POLLER_PERIOD_MS) continue;
        PollCycle(app, controller, devices);
        // The tick from before the cycle is kept, so periods run from start to start and a slow
        // walk does not lengthen them.
        last = now;
    }
}

void DevicePoller::Start(ovAppCore* app) {
    std::unique_ptr<Win32Thread> thread = Win32Thread::Start([app] { return PollerProc(app); });
    std::lock_guard lock(m_lock);
    m_nPollerThreadId = thread ? thread->Id() : 0;
    m_hPollerThread = std::move(thread);
}

void DevicePoller::Stop() {
    std::unique_ptr<Win32Thread> thread;
    DWORD id = 0;
    {
        std::lock_guard lock(m_lock);
        // Moving the handle out makes a second Stop find nothing and return.
        thread = std::move(m_hPollerThread);
        id = m_nPollerThreadId;
        m_nPollerThreadId = 0;
    }
    if (!thread) return;
    PostThreadMessage(id, WM_STOP_POLLER, 0, 0);
    // Joined outside the lock, so IsRunning does not block meanwhile. The message is seen between
    // cycles, so the wait can last as long as a running walk.
    thread->Join(INFINITE);
}

bool DevicePoller::IsRunning() const {
    std::lock_guard lock(m_lock);
    return m_hPollerThread != nullptr;
}
