#pragma once
// A thread with a message queue that exists before its body runs, an exit code and a
// handle that is signalled when the body has returned.
#include "platform/win32/WaitHandle.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

inline constexpr DWORD STILL_ACTIVE = 259;

class Win32Thread {
public:
    // Null without a body or when the thread could not be made. stackSize 0: the system's default.
    static std::unique_ptr<Win32Thread> Start(std::function<unsigned()> body, std::size_t stackSize = 0);
    // A thread still running goes on by itself.
    ~Win32Thread();
    Win32Thread(const Win32Thread&) = delete;
    Win32Thread& operator=(const Win32Thread&) = delete;

    DWORD Id() const { return m_id; }
    // True once the thread has ended (within ms; INFINITE: no limit). False on the thread itself.
    bool Join(DWORD ms = INFINITE);
    // The body's result, or STILL_ACTIVE while it runs.
    DWORD ExitCode() const;
    // Signalled when the body has returned.
    WaitHandle* Handle() const;

    struct State;

private:
    Win32Thread(DWORD id, std::shared_ptr<State> state);

    DWORD m_id;
    std::shared_ptr<State> m_state;
    std::mutex m_joinLock;
    bool m_joined = false;
};
