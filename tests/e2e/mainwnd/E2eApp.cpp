/*
 * Runs a background loop that queues a query for the listed devices and tells the window when to
 * grey or release their rows, and passes the TFTP calls on with the application's environment. The
 * loop's thread reads the core through this object, so it is joined before the core is stopped and
 * before the object goes.
 */
#include "tests/e2e/mainwnd/E2eApp.h"

#include "core/base/TulLog.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "tests/e2e/mainwnd/E2eEnv.h"
#include "platform/win32/ThreadMessageQueue.h"
#include "platform/win32/TickClock.h"

#include <chrono>
#include <thread>

namespace {

constexpr odp_type_t kInfoTypes[] = {33, 35, 4, 5, 7, 42, 47, 48, 22, 24, 39, 45, 46};

// One cycle of the poller over the listed devices.
void PollCycle(ovCoreFactory* factory, ovController* controller, HWND wnd) {
    const ovDeviceList& list = factory->GetDeviceList();
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        ovDevice* d = list.GetAt(i);
        if (IsOdpMulticastMac(d->GetMac()) || d->GetListRow() == -1 || d->IsBusy()) continue;
        if (!d->IsPollReady()) {
            d->IncPollGrace();
            continue;
        }
        if (d->IsMarkedAlive()) PostMessage(wnd, WM_CLEAR_BUSY, reinterpret_cast<WPARAM>(d), 0);
        // Once InsertReq accepts the block it belongs to the controller. A block with no supported
        // type, or one refused, is deleted here.
        auto* blk = new CMSGCmdBlk;
        blk->m_nCmdBlk = CMD_DISCOVERY;
        blk->m_nCmdIndex = REQ_QUERY;
        blk->m_uState = 4;
        blk->m_uMsgId = WM_POLLER;
        blk->m_pDevice = d;
        d->Lock();
        for (odp_type_t t : kInfoTypes)
            if (d->IsSupport(t)) blk->m_TlvList.push_back(t);
        d->Unlock();
        d->SetCmdState(CMDSTATE_PENDING);
        if (blk->m_TlvList.empty() || !controller->InsertReq(blk)) delete blk;
        d->DecLiveness();
        if (d->IsGrayedOut()) PostMessage(wnd, WM_SET_BUSY, reinterpret_cast<WPARAM>(d), 0);
    }
}

} // namespace

E2eApp::E2eApp(ovEnv* env) : m_lang([this] { return GetSection(); }) { CTULExecApp::SetEnv(env); }

E2eApp::~E2eApp() {
    StopPoller();
    CTULExecApp::SetEnv(nullptr);
}

BOOL E2eApp::IsTftpPortInUse() { return e2ewnd::PortInUse(GetEnv()); }

DWORD E2eApp::StartTftpService() { return e2ewnd::RestartTftp(GetEnv()); }

void E2eApp::StopTftpService() { e2ewnd::StopTftp(GetEnv()); }

void E2eApp::StopWorkers() {
    WaitFwXmlThread();
    // The poller uses the factory and the controller, so it has to end before StopCore.
    StopPoller();
    StopCore();
}

void E2eApp::StartPoller() {
    m_poller = Win32Thread::Start([this] {
        DWORD last = GetTickCount();
        for (;;) {
            MSG msg;
            // Looked at on each turn of about 1 ms, so a stop need not wait for the 5000 ms to
            // pass.
            if (PeekThreadMessage(&msg) && msg.message == WM_STOP_POLLER) return 0u;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const DWORD now = GetTickCount();
            // The unsigned difference survives the counter's wrap: last 0xFFFFFF00 and now 0x1300
            // give 0x1400, 5120 ms.
            if (now - last < 5000) continue;
            if (ovCoreFactory* factory = GetCoreFactory(); factory && GetController())
                PollCycle(factory, GetController(), CTULExecApp::GetMainWnd());
            last = now;
        }
    });
}

void E2eApp::StopPoller() {
    // A second call, as from the destructor after StopWorkers, finds no thread and returns.
    if (!m_poller) return;
    PostThreadMessage(m_poller->Id(), WM_STOP_POLLER, 0, 0);
    m_poller->Join(INFINITE);
    m_poller.reset();
}
