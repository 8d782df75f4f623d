/*
 * Implements waits on one or several objects through two hooks, CanAcquire and Acquire, run under
 * one process-wide lock. A wait first tries to take its handles; failing that, it lists a waiter
 * with each handle and sleeps on the waiter's own condition variable. The signalling thread then
 * takes the handles on the waiter's behalf, stores the result and wakes it, so nobody can take the
 * object between the signal and the waiter's return.
 */
#include "platform/win32/WaitHandle.h"

#include "platform/win32/ThreadMessageQueue.h"
#include "platform/win32/TickClock.h"

#include <algorithm>
#include <condition_variable>

// Lives on the stack of WaitForMultipleObjects while the handle lists point to it, so it must be
// off every list before that call returns. Wake removes it on success, the waiting thread itself
// on time-out. done and result are guarded by the state lock.
struct WaitWaiter {
    WaitWaiter(DWORD id, WaitHandle* const* list, DWORD n, bool all)
        : threadId(id), handles(list), count(n), waitAll(all) {}
    DWORD threadId;
    WaitHandle* const* handles;
    DWORD count;
    bool waitAll;
    bool done = false;
    DWORD result = WAIT_TIMEOUT;
    std::condition_variable wake;
};

class WaitEngine {
public:
    // Takes the handles for w when its wait can be satisfied now.
    static bool TrySatisfy(WaitWaiter& w) {
        // All handles are tested before the first is taken, so a failed attempt changes nothing.
        // The state lock held by the caller makes the two passes one step.
        if (w.waitAll) {
            for (DWORD i = 0; i < w.count; ++i)
                if (!w.handles[i]->CanAcquire(w.threadId)) return false;
            for (DWORD i = 0; i < w.count; ++i) w.handles[i]->Acquire(w.threadId);
            w.result = WAIT_OBJECT_0;
            return true;
        }
        // The lowest index wins: with handles 1 and 2 signalled and 0 not, the result is
        // WAIT_OBJECT_0 + 1 and handle 2 is left as it was.
        for (DWORD i = 0; i < w.count; ++i) {
            if (w.handles[i]->CanAcquire(w.threadId)) {
                w.handles[i]->Acquire(w.threadId);
                w.result = WAIT_OBJECT_0 + i;
                return true;
            }
        }
        return false;
    }

    static void Register(WaitWaiter& w) {
        for (DWORD i = 0; i < w.count; ++i) w.handles[i]->m_waiters.push_back(&w);
    }

    static void Unregister(WaitWaiter& w) {
        for (DWORD i = 0; i < w.count; ++i) {
            auto& list = w.handles[i]->m_waiters;
            list.erase(std::remove(list.begin(), list.end(), &w), list.end());
        }
    }

    // LockState is protected; this passes it on to the free wait functions through the engine's
    // friendship.
    static std::unique_lock<std::mutex> LockStateForWait() { return WaitHandle::LockState(); }

    static void Wake(WaitHandle& h) {
        // Satisfying a waiter removes it from the lists, so walk a copy.
        std::vector<WaitWaiter*> waiters = h.m_waiters;
        for (WaitWaiter* w : waiters) {
            // A waiter that cannot be satisfied stays listed and the walk goes on, since a later
            // one may need less. Once an auto-reset event has been taken, the remaining waiters on
            // it alone fail here and sleep on.
            if (!TrySatisfy(*w)) continue;
            Unregister(*w);
            w->done = true;
            w->wake.notify_one();
        }
    }
};

// The mutex is not recursive: code that runs with it held, such as the hooks and WakeWaiters, must
// not call LockState or start a wait.
std::unique_lock<std::mutex> WaitHandle::LockState() {
    static std::mutex lock;
    return std::unique_lock(lock);
}

void WaitHandle::WakeWaiters() { WaitEngine::Wake(*this); }

// A null handle gives WAIT_FAILED through the list check.
DWORD WaitForSingleObject(WaitHandle* handle, DWORD ms) {
    WaitHandle* const handles[] = {handle};
    return WaitForMultipleObjects(1, handles, FALSE, ms);
}

namespace {

bool ValidHandleList(DWORD count, WaitHandle* const* handles, bool waitAll) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) return false;
    for (DWORD i = 0; i < count; ++i) {
        if (!handles[i]) return false;
        // A handle listed twice would pass CanAcquire twice before either Acquire: a semaphore
        // with count 1 would end at -1. Hence wait-all refuses duplicates.
        if (waitAll && std::find(handles, handles + i, handles[i]) != handles + i) return false;
    }
    return true;
}

} // namespace

DWORD WaitForMultipleObjects(DWORD count, WaitHandle* const* handles, BOOL waitAll, DWORD ms) {
    if (!ValidHandleList(count, handles, waitAll != FALSE)) return WAIT_FAILED;
    WaitWaiter w{GetCurrentThreadId(), handles, count, waitAll != FALSE};
    auto lock = WaitEngine::LockStateForWait();
    // Tried before looking at ms, so a timeout of 0 polls and still takes a signalled handle.
    if (WaitEngine::TrySatisfy(w)) return w.result;
    if (ms == 0) return WAIT_TIMEOUT;
    // Done under the same lock as the failed attempt, so no signal can slip in between the two.
    WaitEngine::Register(w);
    if (!tick::WaitFor(w.wake, lock, ms, [&] { return w.done; })) {
        // WaitFor returns false with the lock held and done still false, so no handle has been
        // taken for this waiter and it is still listed.
        WaitEngine::Unregister(w);
        return WAIT_TIMEOUT;
    }
    return w.result;
}
