#pragma once
// Waitable objects (events, semaphores, mutexes, threads) and the waits on them.
// Every waiter has its own condition variable and is listed with each handle it waits
// on; a signal hands the handle to the listed waiters that can take it, in arrival
// order, and wakes only those.
#include "platform/win32/WinTypes.h"

#include <mutex>
#include <vector>

inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

struct WaitWaiter;

class WaitHandle {
public:
    WaitHandle() = default;
    virtual ~WaitHandle() = default;
    WaitHandle(const WaitHandle&) = delete;
    WaitHandle& operator=(const WaitHandle&) = delete;

protected:
    // The state of every waitable is guarded by one lock; the hooks below run with it held.
    static std::unique_lock<std::mutex> LockState();
    // True when a wait by thread threadId would succeed now.
    virtual bool CanAcquire(DWORD threadId) const = 0;
    // Takes the object for threadId (resets an auto-reset event, counts a semaphore down, ...).
    virtual void Acquire(DWORD threadId) = 0;
    // Call with the state lock held after the object became signalled.
    void WakeWaiters();

private:
    friend class WaitEngine;
    std::vector<WaitWaiter*> m_waiters;
};

DWORD WaitForSingleObject(WaitHandle* handle, DWORD ms);
// WAIT_OBJECT_0 + i for the first signalled handle (waitAll: WAIT_OBJECT_0 once all could be
// taken together), WAIT_TIMEOUT, or WAIT_FAILED for a bad handle list.
DWORD WaitForMultipleObjects(DWORD count, WaitHandle* const* handles, BOOL waitAll, DWORD ms);
