/*
 * Takes the discovery blocks out of the core's message stream and measures how long listing the
 * devices takes. Post hands such a block to a worker thread through a queue and passes the rest
 * straight to the driver. The worker answers a new device with a query to the controller and
 * counts the reply when it arrives as another block. One mutex covers queue, stop flag and
 * figures; Restart has to come before the discovery that is to be timed.
 */
#include "bench/common/ListingWindow.h"

#include "bench/common/BenchCore.h"
#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovMessages.h"
#include "tests/e2e/core/MainWindowDriver.h"

namespace {

// The main window's steps of a discovery block: a new device, the replies of its query.
constexpr UINT kNewDevice = 3;
// Both reply steps are handled alike here: each goes to OnQueryReply.
constexpr UINT kQueryReply = 4;
constexpr UINT kQueryReplyNoRow = 5;

} // namespace

// The thread may run before the constructor returns; this works because m_thread is the last
// member to be initialised.
ListingWindow::ListingWindow(MainWindowDriver& next) : m_next(next), m_thread([this] { Loop(); }) {}

ListingWindow::~ListingWindow() {
    {
        std::lock_guard guard(m_lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Blocks that were queued but not yet taken are owned by the window and would leak otherwise.
    for (CMSGCmdBlk* blk : m_queue) delete blk;
}

bool ListingWindow::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* blk = reinterpret_cast<CMSGCmdBlk*>(lParam);
    // The order of the tests matters: the block is read only after the message and the pointer
    // have been checked.
    const bool listing = msg == WM_POLLER && blk &&
                         (blk->m_uState == kNewDevice || blk->m_uState == kQueryReply || blk->m_uState == kQueryReplyNoRow);
    if (!listing) return m_next.Post(msg, wParam, lParam);
    {
        std::lock_guard guard(m_lock);
        if (m_stop) return false;
        m_queue.push_back(blk);
    }
    // Notified after the lock is released, so the worker does not wake only to wait for it.
    m_wake.notify_one();
    return true;
}

LRESULT ListingWindow::Send(UINT msg, WPARAM wParam, LPARAM lParam) { return m_next.Send(msg, wParam, lParam); }

void ListingWindow::Restart() {
    std::lock_guard guard(m_lock);
    // All later times are relative to this point: a device heard at clock 5300 after a start at
    // 5000 gives HeardMs 300.
    m_start = NowMs();
    m_heard = m_listed = 0;
    m_heardCount = m_listedCount = 0;
}

bool ListingWindow::WaitListed(int count, int timeoutMs) {
    std::unique_lock lock(m_lock);
    // The condition is tested before any waiting, so replies that came before this call are not
    // lost.
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_listedCount >= count; });
}

double ListingWindow::HeardMs() {
    std::lock_guard guard(m_lock);
    return m_heard;
}

double ListingWindow::ListedMs() {
    std::lock_guard guard(m_lock);
    // Stays 0 until a complete reply has come, and moves on with each further one.
    return m_listed;
}

int ListingWindow::Listed() {
    std::lock_guard guard(m_lock);
    return m_listedCount;
}

void ListingWindow::Loop() {
    for (;;) {
        CMSGCmdBlk* blk = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // Checked first on each wake-up, so shutdown does not work off the backlog.
            if (m_stop) return;
            blk = m_queue.front();
            m_queue.pop_front();
        }
        if (blk->m_uState == kNewDevice) OnNewDevice(blk);
        else OnQueryReply(blk);
    }
}

// The new row's query: the supported device-information types, queued at once.
void ListingWindow::OnNewDevice(CMSGCmdBlk* blk) {
    {
        std::lock_guard guard(m_lock);
        ++m_heardCount;
        m_heard = NowMs() - m_start;
    }
    // The device pointer is copied out because the block is freed before the query is built.
    ovDevice* device = blk->m_pDevice;
    delete blk;
    OdpTypeList types = BenchCore::DevInfoTypes(device);
    if (types.empty()) return;
    auto* query = new CMSGCmdBlk;
    query->m_nCmdBlk = CMD_DISCOVERY;
    query->m_nCmdIndex = REQ_QUERY;
    query->m_uState = kQueryReply;
    query->m_uMsgId = WM_POLLER;
    query->m_pDevice = device;
    query->m_TlvList = std::move(types);
    // The pending mark must precede InsertReq, after which the reply may arrive at any time.
    device->SetCmdState(CMDSTATE_PENDING);
    // The query is freed here only when it was not accepted.
    if (!AppController() || !AppController()->InsertReq(query)) delete query;
}

void ListingWindow::OnQueryReply(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    // Done alone is not enough: the reply must also have left a system name on the device.
    const bool complete = device->GetCmdState() == CMDSTATE_DONE && !device->GetSystemName().empty();
    delete blk;
    if (!complete) return;
    {
        std::lock_guard guard(m_lock);
        ++m_listedCount;
        m_listed = NowMs() - m_start;
    }
    m_done.notify_all();
}
