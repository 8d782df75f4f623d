#pragma once
// The program's millisecond clock: monotonic, replaceable in tests. Every time-out and
// period is measured with it.
#include "platform/win32/WinTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// Milliseconds of the monotonic clock; the 32-bit form wraps after 49.7 days.
DWORD GetTickCount();
std::uint64_t GetTickCount64();
// Sleeps for ms milliseconds of the tick clock; Sleep(0) yields.
void Sleep(DWORD ms);

namespace tick {

// Replaces the clock (tests): every reading then comes from source.
void SetSource(std::function<std::uint64_t()> source);
void ResetSource();
bool IsReplaced();

// Waits on cv until pred() holds or ms milliseconds of the tick clock have passed
// (INFINITE: no limit). Returns pred(). With a replaced clock it rechecks every real
// millisecond, so a test that moves the clock ends the wait.
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms, Pred pred) {
    if (ms == INFINITE) {
        cv.wait(lock, pred);
        return true;
    }
    const std::uint64_t deadline = GetTickCount64() + ms;
    while (!pred()) {
        const std::uint64_t now = GetTickCount64();
        if (now >= deadline) return false;
        const auto slice = IsReplaced() ? std::chrono::milliseconds(1)
                                        : std::chrono::milliseconds(deadline - now);
        cv.wait_for(lock, slice);
    }
    return true;
}

} // namespace tick
