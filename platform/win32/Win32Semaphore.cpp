/*
 * Keeps a count within 0 to m_maximum under the shared state lock; Release raises it and lets
 * WakeWaiters hand units to waiters until none can be satisfied.
 */
#include "platform/win32/Win32Semaphore.h"

#include <algorithm>

// m_maximum is declared first and so is set before the clamp reads it.
Win32Semaphore::Win32Semaphore(LONG initial, LONG maximum)
    : m_maximum(std::max<LONG>(maximum, 1)), m_count(std::clamp<LONG>(initial, 0, m_maximum)) {}

bool Win32Semaphore::Release(LONG count, LONG* previous) {
    auto lock = LockState();
    // Compares with the room left, because m_count + count could overflow. With maximum 10 and
    // count 8, releasing 3 is refused since 3 > 2.
    if (count <= 0 || count > m_maximum - m_count) return false;
    if (previous) *previous = m_count;
    m_count += count;
    WakeWaiters();
    return true;
}

bool Win32Semaphore::CanAcquire(DWORD) const { return m_count > 0; }

void Win32Semaphore::Acquire(DWORD) { --m_count; }
