/*
 * Gives each thread a first-in, first-out message queue that other threads fill by thread id. A
 * process-wide table maps ids to shared queues, and a thread-local record holds the current
 * thread's id and its own reference to its queue. Posting looks the queue up under the table's
 * lock, then appends under the queue's own lock; the two locks are never held together. For a
 * started thread the order is CreateForNewThread on the starter, AttachCurrent on the new thread,
 * then DetachCurrent after its body, or Discard if it never ran.
 */
#include "platform/win32/ThreadMessageQueue.h"

#include "platform/win32/TickClock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// lock guards messages, and arrived is waited on with it. Only the owning thread takes messages
// out, so one notification per post is enough.
struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> messages;
};

// Queues are shared so that a poster that has just looked one up can finish with it even if the
// owner removes the entry meanwhile.
class QueueTable {
public:
    // Replaces the entry if the id already has one; holders of the former queue keep it alive.
    std::shared_ptr<Queue> Create(DWORD id) {
        auto queue = std::make_shared<Queue>();
        std::lock_guard lock(m_lock);
        m_queues[id] = queue;
        return queue;
    }
    std::shared_ptr<Queue> Find(DWORD id) {
        std::lock_guard lock(m_lock);
        auto it = m_queues.find(id);
        return it == m_queues.end() ? nullptr : it->second;
    }
    void Remove(DWORD id) {
        std::lock_guard lock(m_lock);
        m_queues.erase(id);
    }

private:
    std::mutex m_lock;
    std::unordered_map<DWORD, std::shared_ptr<Queue>> m_queues;
};

// Never destroyed: threads may outlive static destruction.
QueueTable& Table() {
    static auto* table = new QueueTable;
    return *table;
}

// Counts from 1 because 0 marks a thread that has no id yet; fetch_add returns the value before
// the increment.
DWORD NewThreadId() {
    static std::atomic<DWORD> next{1};
    return next.fetch_add(1);
}

// The destructor runs at thread exit and removes the queue of a thread that made one by itself.
// After DetachCurrent the pointer is empty and there is nothing left to do.
struct CurrentThread {
    DWORD id = 0;
    std::shared_ptr<Queue> queue;
    ~CurrentThread() {
        if (queue) Table().Remove(id);
    }
};

thread_local CurrentThread t_current;

Queue& CurrentQueue() {
    if (!t_current.queue) t_current.queue = Table().Create(GetCurrentThreadId());
    return *t_current.queue;
}

// The caller must hold q.lock. With a null msg the oldest message is dropped without being copied.
BOOL TakeFront(Queue& q, MSG* msg) {
    if (q.messages.empty()) return FALSE;
    if (msg) *msg = q.messages.front();
    q.messages.pop_front();
    return TRUE;
}

} // namespace

// Assigns an id on first call but makes no queue, so posts to a thread that has only an id return
// FALSE.
DWORD GetCurrentThreadId() {
    if (t_current.id == 0) t_current.id = NewThreadId();
    return t_current.id;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Queue> q = Table().Find(threadId);
    if (!q) return FALSE;
    {
        std::lock_guard lock(q->lock);
        q->messages.push_back(MSG{message, wParam, lParam});
    }
    // Notified after unlocking, so the woken thread need not block on the lock at once; q keeps
    // the condition variable alive even if the owner has just left.
    q->arrived.notify_one();
    return TRUE;
}

// A timeout of 0 still takes a waiting message, since the condition is tested before the deadline.
// The lock is held from that test to TakeFront, so the queue cannot be empty there.
BOOL GetThreadMessage(MSG* msg, DWORD timeoutMs) {
    Queue& q = CurrentQueue();
    std::unique_lock lock(q.lock);
    if (!tick::WaitFor(q.arrived, lock, timeoutMs, [&] { return !q.messages.empty(); })) return FALSE;
    return TakeFront(q, msg);
}

BOOL PeekThreadMessage(MSG* msg) {
    Queue& q = CurrentQueue();
    std::lock_guard lock(q.lock);
    return TakeFront(q, msg);
}

namespace threadqueue {

DWORD CreateForNewThread() {
    DWORD id = NewThreadId();
    Table().Create(id);
    return id;
}

// Overwrites the thread's id, so it must run before anything on this thread asks for an id or a
// queue. Messages posted since CreateForNewThread are already in the queue it finds.
void AttachCurrent(DWORD threadId) {
    t_current.id = threadId;
    t_current.queue = Table().Find(threadId);
    if (!t_current.queue) t_current.queue = Table().Create(threadId);
}

// The id stays, so a later GetThreadMessage on this thread would make a fresh queue under the same
// id.
void DetachCurrent() {
    if (t_current.queue) Table().Remove(t_current.id);
    t_current.queue.reset();
}

// Works by id because it runs on the starting thread, whose own t_current must stay untouched.
void Discard(DWORD threadId) { Table().Remove(threadId); }

} // namespace threadqueue
