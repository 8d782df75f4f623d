/*
 * Runs a discovery scan as a message loop on the calling thread. Scan queues a command block with
 * the controller, Post collects the messages that come back, and Pump passes WM_POLLER blocks to
 * OnPoller. There the block's state drives the work: 1 starts discovery, 2 ends it, 3 records a
 * device and queries it, 4 and 5 finish a query. The queue and the closed flag are guarded by
 * m_lock; the scan state is touched by the pumping thread without it.
 */
#include "app/ConsoleWindow.h"

#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/TickClock.h"

#include <chrono>

namespace {

// The device-information types a new row asks for, in the list's order.
constexpr odp_type_t kDevInfoTypes[] = {33, 35, 4, 5, 7, 42, 48, 47, 22, 24, 39, 45, 46};

bool IsBlockMessage(UINT msg) {
    return msg >= WM_POLLER && msg <= WM_SN;
}

// Takes ownership of the block in either case: the controller has it on success, and it is deleted
// here on failure, so callers must not touch it afterwards.
bool Queue(CMSGCmdBlk* block) {
    ovController* controller = AppController();
    if (controller && controller->InsertReq(block))
        return true;
    delete block;
    return false;
}

} // namespace

ConsoleWindow::~ConsoleWindow() {
    Close();
}

bool ConsoleWindow::Post(UINT msg, WPARAM, LPARAM lParam) {
    {
        std::lock_guard lock(m_lock);
        // On false the message was not stored, and its block stays with the caller.
        if (m_closed)
            return false;
        m_queue.push_back({msg, lParam});
    }
    m_cv.notify_one();
    return true;
}

LRESULT ConsoleWindow::Send(UINT, WPARAM, LPARAM) {
    return 0;
}

void ConsoleWindow::Close() {
    std::deque<Msg> left;
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        // The queue is swapped out under the lock and its blocks are deleted outside it, so
        // posting threads wait only briefly.
        left.swap(m_queue);
    }
    for (const Msg& m : left)
        if (IsBlockMessage(m.msg))
            delete reinterpret_cast<CMSGCmdBlk*>(m.lParam);
}

bool ConsoleWindow::Scan(DWORD timeoutMs) {
    auto* block = new CMSGCmdBlk;
    block->m_nCmdBlk = CMD_DISCOVERY;
    block->m_nCmdIndex = REQ_DISCOVERY;
    block->m_uState = 1;
    block->m_uMsgId = WM_POLLER;
    if (!Queue(block))
        return false;
    std::uint64_t end = GetTickCount64() + timeoutMs;
    // The scan's end alone is not enough; the information queries must come back too.
    while (!m_scanDone || m_pendingQueries > 0) {
        std::uint64_t now = GetTickCount64();
        // Testing the limit first keeps end - now from wrapping below zero. With 10 ms left, Pump
        // waits at most 10 ms. If just the queries are late, the result is still true.
        if (now >= end || !Pump(static_cast<DWORD>(end - now)))
            return m_scanDone;
    }
    return true;
}

// Handles one queued message; false when none came within the time.
bool ConsoleWindow::Pump(DWORD timeoutMs) {
    Msg m;
    {
        std::unique_lock lock(m_lock);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
            return false;
        m = m_queue.front();
        m_queue.pop_front();
    }
    auto* block = reinterpret_cast<CMSGCmdBlk*>(m.lParam);
    if (m.msg == WM_POLLER)
        OnPoller(block);
    else if (IsBlockMessage(m.msg))
        delete block;
    return true;
}

void ConsoleWindow::OnPoller(CMSGCmdBlk* block) {
    if (!block)
        return;
    switch (block->m_uState) {
    case 1:
        // Returns instead of breaking, because StartDiscovery takes over the block and the delete
        // below would free it twice.
        return StartDiscovery(block);
    case 2:
        m_scanDone = true;
        break;
    case 3:
        m_devices.push_back(block->m_pDevice);
        QueryDevInfo(block->m_pDevice);
        break;
    case 4:
    case 5:
        --m_pendingQueries;
        break;
    default:
        break;
    }
    delete block;
}

void ConsoleWindow::StartDiscovery(CMSGCmdBlk* block) {
    ovCoreFactory* factory = AppCoreFactory();
    // The group address is represented by a device record of its own, made on the first scan and
    // found again later.
    ovDevice* pseudo = factory ? factory->FindDeviceByMac(g_OdpMulticastMac.Bytes()) : nullptr;
    if (factory && !pseudo) {
        pseudo = new ovDevice(g_OdpMulticastMac.Bytes(), g_OdpMulticastMac.Bytes());
        if (!factory->AddDevice(pseudo)) {
            delete pseudo;
            pseudo = nullptr;
        }
    }
    if (!pseudo) {
        delete block;
        m_scanDone = true;
        return;
    }
    // The same block is sent on with state 2, so its return through WM_POLLER marks the scan as
    // done.
    block->m_uState = 2;
    block->m_pDevice = pseudo;
    block->m_TlvList.clear();
    if (!Queue(block))
        m_scanDone = true;
}

void ConsoleWindow::QueryDevInfo(ovDevice* device) {
    auto* block = new CMSGCmdBlk;
    block->m_nCmdBlk = CMD_DISCOVERY;
    block->m_nCmdIndex = REQ_QUERY;
    block->m_uState = 4;
    block->m_uMsgId = WM_POLLER;
    block->m_pDevice = device;
    device->Lock();
    for (odp_type_t t : kDevInfoTypes)
        if (device->IsSupport(t))
            block->m_TlvList.push_back(t);
    device->Unlock();
    // Only queued queries are counted, or Scan would wait for an answer that cannot come. Counting
    // after queueing is fine because the decrement happens on this same thread.
    if (Queue(block))
        ++m_pendingQueries;
}
