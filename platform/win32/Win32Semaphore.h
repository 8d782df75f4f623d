#pragma once
// A counting semaphore with a maximum: each wait takes one, Release gives back.
#include "platform/win32/WaitHandle.h"

class Win32Semaphore : public WaitHandle {
public:
    // maximum is at least 1; initial is kept within 0..maximum.
    Win32Semaphore(LONG initial, LONG maximum);
    // Fails, changing nothing, when count is not positive or would pass the maximum.
    bool Release(LONG count = 1, LONG* previous = nullptr);

protected:
    bool CanAcquire(DWORD threadId) const override;
    void Acquire(DWORD threadId) override;

private:
    const LONG m_maximum;
    LONG m_count;
};
