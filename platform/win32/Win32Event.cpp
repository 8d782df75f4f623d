/*
 * Keeps one flag under the shared state lock; Set raises it and offers it to the waiters before
 * the lock is released.
 */
#include "platform/win32/Win32Event.h"

Win32Event::Win32Event(bool manualReset, bool initialState)
    : m_manualReset(manualReset), m_signalled(initialState) {}

void Win32Event::Set() {
    auto lock = LockState();
    m_signalled = true;
    WakeWaiters();
}

void Win32Event::Reset() {
    auto lock = LockState();
    m_signalled = false;
}

bool Win32Event::CanAcquire(DWORD) const { return m_signalled; }

// For auto reset, the first satisfied waiter clears the flag inside WakeWaiters, so the next one
// fails. With nobody waiting, the flag stays up for a later wait.
void Win32Event::Acquire(DWORD) {
    if (!m_manualReset) m_signalled = false;
}
