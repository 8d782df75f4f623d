/*
 * Stands in for the main window and splits what the core posts to it. Discovery blocks go into a
 * queue worked by a thread of the window's own; other messages go to the driver, with operation
 * results counted on the way. A new device makes the worker send a query, whose reply comes back
 * through Post and is counted as listed. m_lock guards the queue, the stop flag and the counters;
 * m_wake wakes the worker and m_done the waiting benchmark. Restart or CountResults belongs before
 * the work to be measured, since each clears its counts.
 */
#include "bench/common/BenchWindow.h"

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
// OnNewDevice gives its query this same step, so that the reply is recognised as part of the
// listing.
constexpr UINT kQueryReply = 4;
constexpr UINT kQueryReplyNoRow = 5;
// Operations: steps 1 to 3 are the start and the cipher and salt queries; later steps carry
// the operation's own replies.
constexpr UINT kFirstResultStep = 4;

} // namespace

// m_thread is declared last, so the lock, the queue and the conditions exist before Loop starts
// using them.
BenchWindow::BenchWindow(MainWindowDriver& next) : m_next(next), m_thread([this] { Loop(); }) {}

BenchWindow::~BenchWindow() {
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // The worker leaves without draining the queue. After the join nobody else takes from it, and
    // the remaining blocks are freed here.
    for (CMSGCmdBlk* blk : m_queue)
        delete blk;
}

bool BenchWindow::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* blk = reinterpret_cast<CMSGCmdBlk*>(lParam);
    // lParam is only looked into once the message is known to be WM_POLLER; for other messages it
    // need not be a block.
    const bool listing =
        msg == WM_POLLER && blk &&
        (blk->m_uState == kNewDevice || blk->m_uState == kQueryReply || blk->m_uState == kQueryReplyNoRow);
    if (!listing) {
        // Has to come before the forward, since the driver may have disposed of the block
        // afterwards.
        NoteResult(msg, blk);
        return m_next.Post(msg, wParam, lParam);
    }
    {
        std::lock_guard guard(m_lock);
        // A refused block is neither queued nor deleted here. A queued one belongs to this window.
        if (m_stop)
            return false;
        m_queue.push_back(blk);
    }
    m_wake.notify_one();
    return true;
}

LRESULT BenchWindow::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    return m_next.Send(msg, wParam, lParam);
}

void BenchWindow::Restart() {
    std::lock_guard guard(m_lock);
    // A reply still on its way from an earlier listing would count towards the new one, so that
    // listing should have finished.
    m_start = NowMs();
    m_heard = m_listed = 0;
    m_heardCount = m_listedCount = 0;
}

bool BenchWindow::WaitListed(int count, int timeoutMs) {
    std::unique_lock lock(m_lock);
    // Counts complete replies, not distinct devices. Returns at once if the count is already
    // reached; wake-ups meant for WaitResults only cause another check.
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_listedCount >= count; });
}

double BenchWindow::HeardMs() {
    std::lock_guard guard(m_lock);
    return m_heard;
}

double BenchWindow::ListedMs() {
    std::lock_guard guard(m_lock);
    return m_listed;
}

int BenchWindow::Listed() {
    std::lock_guard guard(m_lock);
    return m_listedCount;
}

void BenchWindow::CountResults(UINT msg) {
    std::lock_guard guard(m_lock);
    m_resultMsg = msg;
    m_resultsStart = NowMs();
    m_lastResult = 0;
    m_results = m_succeeded = 0;
}

bool BenchWindow::WaitResults(int count, int timeoutMs) {
    std::unique_lock lock(m_lock);
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_results >= count; });
}

double BenchWindow::ResultsMs() {
    std::lock_guard guard(m_lock);
    return m_lastResult;
}

int BenchWindow::Succeeded() {
    std::lock_guard guard(m_lock);
    return m_succeeded;
}

// Runs on the core's response thread, before the driver takes the block.
void BenchWindow::NoteResult(UINT msg, const CMSGCmdBlk* blk) {
    {
        // Only the counted message carries a block in lParam; others carry anything.
        std::lock_guard guard(m_lock);
        // The message test stands first because blk may be read only when it matches. Steps 1 to 3
        // are not results.
        if (msg != m_resultMsg || !blk || !blk->m_pDevice || blk->m_uState < kFirstResultStep)
            return;
        ++m_results;
        // Failed operations count as results too, so WaitResults ends even when some fail: four
        // successes in five results give Succeeded() 4.
        if (blk->m_pDevice->GetCmdState() == CMDSTATE_DONE)
            ++m_succeeded;
        m_lastResult = NowMs() - m_resultsStart;
    }
    m_done.notify_all();
}

void BenchWindow::Loop() {
    for (;;) {
        CMSGCmdBlk* blk = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // Stopping goes before any blocks still queued, so the destructor does not wait for
            // them.
            if (m_stop)
                return;
            // Only the removal happens under the lock; the device work follows without it, so Post
            // is not held up.
            blk = m_queue.front();
            m_queue.pop_front();
        }
        if (blk->m_uState == kNewDevice)
            OnNewDevice(blk);
        else
            OnQueryReply(blk);
    }
}

// The new row's query: the supported device-information types, queued at once.
void BenchWindow::OnNewDevice(CMSGCmdBlk* blk) {
    {
        std::lock_guard guard(m_lock);
        ++m_heardCount;
        m_heard = NowMs() - m_start;
    }
    ovDevice* device = blk->m_pDevice;
    delete blk;
    OdpTypeList types = BenchCore::DevInfoTypes(device);
    // Without a supported type no query goes out, so this device counts as heard but never as
    // listed by this call.
    if (types.empty())
        return;
    auto* query = new CMSGCmdBlk;
    query->m_nCmdBlk = CMD_DISCOVERY;
    query->m_nCmdIndex = REQ_QUERY;
    query->m_uState = kQueryReply;
    query->m_uMsgId = WM_POLLER;
    query->m_pDevice = device;
    query->m_TlvList = std::move(types);
    // Set before the request is inserted: a quick reply could otherwise have its result
    // overwritten, or be judged by an older state.
    device->SetCmdState(CMDSTATE_PENDING);
    // On success the controller has the query; if there is no controller or it refuses, the query
    // is still ours to free.
    if (!AppController() || !AppController()->InsertReq(query))
        delete query;
}

void BenchWindow::OnQueryReply(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    // A failed query or an empty system name is not counted, and WaitListed then waits on until
    // another reply or the timeout.
    const bool complete = device->GetCmdState() == CMDSTATE_DONE && !device->GetSystemName().empty();
    delete blk;
    if (!complete)
        return;
    {
        std::lock_guard guard(m_lock);
        ++m_listedCount;
        m_listed = NowMs() - m_start;
    }
    m_done.notify_all();
}
