#pragma once
// A recursive lock; also BasicLockable, so std::lock_guard and std::unique_lock take it.
#include "platform/win32/WinTypes.h"

#include <mutex>

class CCriticalSection {
public:
    BOOL Lock() {
        m_lock.lock();
        return TRUE;
    }
    BOOL Unlock() {
        m_lock.unlock();
        return TRUE;
    }
    BOOL TryLock() { return m_lock.try_lock() ? TRUE : FALSE; }

    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }
    bool try_lock() { return m_lock.try_lock(); }

private:
    std::recursive_mutex m_lock;
};
