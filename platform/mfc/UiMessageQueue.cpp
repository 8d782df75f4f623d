/*
 * Posting threads append an item and a Qt wake-up event under one lock, and customEvent on the UI
 * thread takes one item per wake-up and runs it through the window's WindowProc. A message sent
 * from another thread carries a shared slot, on which its sender sleeps until the result is filled
 * in or the window closes. The lock guards the items and the set of open windows; the modal loop
 * flags and the count of held wake-ups have no lock and belong to the UI thread.
 */
#include "platform/mfc/UiMessageQueue.h"

#include "platform/mfc/CWnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <condition_variable>

namespace {
constexpr int kWakeEvent = 1000 + 0x51;  // QEvent::User + n
}

struct UiMessageQueue::SendSlot {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;
    void Finish(LRESULT r) {
        std::lock_guard<std::mutex> guard(lock);
        result = r;
        finished = true;
        done.notify_all();
    }
};

UiMessageQueue& UiMessageQueue::Instance() {
    // Lives as long as the process, like the Qt application of AfxInitUi.
    static UiMessageQueue* queue = new UiMessageQueue;
    return *queue;
}

UiMessageQueue::UiMessageQueue() {
    // The first call may come from a worker thread; Qt delivers the wake-ups in the thread this
    // object belongs to.
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

void UiMessageQueue::Open(CWnd* wnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open.insert(wnd);
}

void UiMessageQueue::Close(CWnd* wnd) {
    std::vector<std::shared_ptr<SendSlot>> waiting;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open.erase(wnd);
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->wnd != wnd) {
                ++it;
                continue;
            }
            if (it->slot) waiting.push_back(it->slot);
            it = m_items.erase(it);
        }
    }
    // Senders are released after the queue lock is dropped, so the two locks are not nested here.
    for (auto& slot : waiting) slot->Finish(0);
}

bool UiMessageQueue::Queue(CWnd* wnd, const PostedMessage& msg, std::shared_ptr<SendSlot> slot) {
    // The check and the append share the caller's lock, so a Close cannot come between them and
    // leave an item for a closed window.
    if (!m_open.count(wnd)) return false;
    m_items.push_back({wnd, msg, std::move(slot)});
    Wake();
    return true;
}

void UiMessageQueue::Wake() { QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kWakeEvent))); }

bool UiMessageQueue::Post(CWnd* wnd, const PostedMessage& msg) {
    std::lock_guard<std::mutex> guard(m_lock);
    return Queue(wnd, msg, nullptr);
}

LRESULT UiMessageQueue::SendFromThread(CWnd* wnd, const PostedMessage& msg) {
    auto slot = std::make_shared<SendSlot>();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!Queue(wnd, msg, slot)) return 0;
    }
    std::unique_lock<std::mutex> wait(slot->lock);
    // The predicate covers a Finish that ran before this wait began, whose notification would
    // otherwise be missed.
    slot->done.wait(wait, [&] { return slot->finished; });
    return slot->result;
}

void UiMessageQueue::customEvent(QEvent* event) {
    if (event->type() != kWakeEvent) return;
    if (Held()) {
        // The item stays queued; only its wake-up is used up, and LeaveModal posts it again.
        ++m_held;
        return;
    }
    Item item;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Remove, Peek and Close take items but leave their wake-ups pending, so a wake-up can
        // find nothing to run.
        if (m_items.empty()) return;
        item = m_items.front();
        m_items.pop_front();
    }
    // The handler runs unlocked, because it may post, close windows or run a nested loop that
    // comes back here.
    LRESULT r = item.wnd->WindowProc(item.msg.message, item.msg.wParam, item.msg.lParam);
    if (item.slot) item.slot->Finish(r);
}

std::vector<PostedMessage> UiMessageQueue::Remove(CWnd* wnd, UINT first, UINT last) {
    std::vector<PostedMessage> removed;
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_items.begin(); it != m_items.end();) {
        // Items with a slot are passed over: taking one out would leave its sender waiting for
        // good.
        if (it->wnd == wnd && !it->slot && it->msg.message >= first && it->msg.message <= last) {
            removed.push_back(it->msg);
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

bool UiMessageQueue::Peek(CWnd* wnd, PostedMessage* out, UINT first, UINT last, bool remove) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->wnd != wnd || it->slot || it->msg.message < first || it->msg.message > last) continue;
        if (out) *out = it->msg;
        if (remove) m_items.erase(it);
        return true;
    }
    return false;
}

std::size_t UiMessageQueue::Count(const CWnd* wnd) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<std::size_t>(std::count_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.wnd == wnd; }));
}

int UiMessageQueue::EnterModal() {
    m_loops.push_back(false);
    return static_cast<int>(m_loops.size()) - 1;
}

void UiMessageQueue::EndModal(int loop) {
    if (loop >= 0 && loop < static_cast<int>(m_loops.size())) m_loops[static_cast<std::size_t>(loop)] = true;
}

void UiMessageQueue::LeaveModal(int loop) {
    if (loop < 0 || loop >= static_cast<int>(m_loops.size())) return;
    // Drops this loop and any still listed inside it. With flags {false, true} and three wake-ups
    // held, LeaveModal(1) leaves {false} and posts three wake-ups; had the outer flag been true,
    // they would stay held.
    m_loops.resize(static_cast<std::size_t>(loop));
    if (Held()) return;
    // The wake-ups that were held back run the messages from the caller's loop, oldest first.
    for (; m_held > 0; --m_held) Wake();
}
