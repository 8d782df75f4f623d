#pragma once
// A mutex as Windows has it: owned by a thread, recursive (each wait by the owner counts),
// waitable together with other handles. Named mutexes live in one table per process.
#include "platform/win32/WaitHandle.h"

#include <memory>
#include <string_view>

class Win32Mutex : public WaitHandle {
public:
    explicit Win32Mutex(bool initialOwner = false);
    // Undoes one wait of the owning thread; fails on any other thread.
    bool Release();

protected:
    bool CanAcquire(DWORD threadId) const override;
    void Acquire(DWORD threadId) override;

private:
    DWORD m_owner = 0;
    DWORD m_depth = 0;
};

// The process's mutex of that name (names are case-sensitive), made on first use; it stays
// in the table while someone holds it.
std::shared_ptr<Win32Mutex> OpenNamedMutex(std::wstring_view name);
