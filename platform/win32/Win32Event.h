#pragma once
// An event: manual reset (stays set until Reset) or auto reset (one wait takes it).
#include "platform/win32/WaitHandle.h"

class Win32Event : public WaitHandle {
public:
    Win32Event(bool manualReset, bool initialState);
    void Set();
    void Reset();

protected:
    bool CanAcquire(DWORD threadId) const override;
    void Acquire(DWORD threadId) override;

private:
    const bool m_manualReset;
    bool m_signalled;
};
