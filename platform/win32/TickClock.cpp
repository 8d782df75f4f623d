/*
 * Serves tick readings from the steady clock or from a function installed with SetSource. Readers
 * copy the shared pointer to that function under a lock and call it after unlocking, so a source
 * may itself use this clock's setters, and one being replaced lives until its running calls
 * return. Sleep follows the same choice of clock.
 */
#include "platform/win32/TickClock.h"

#include <memory>
#include <thread>

namespace {

using Source = std::function<std::uint64_t()>;

std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

// Touch the slot only with SourceLock held. Both are function-local statics, so they are ready
// even when another static initializer reads the clock.
std::shared_ptr<const Source>& SourceSlot() {
    static std::shared_ptr<const Source> source;
    return source;
}

std::shared_ptr<const Source> CurrentSource() {
    std::lock_guard lock(SourceLock());
    return SourceSlot();
}

std::uint64_t MonotonicMillis() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

std::uint64_t GetTickCount64() {
    if (auto source = CurrentSource()) return (*source)();
    return MonotonicMillis();
}

// Keeps the low 32 bits. Unsigned differences stay right across the wrap: from 0xFFFFFFF0 to 0x10
// is 0x20, or 32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    if (!tick::IsReplaced()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // With a replaced clock, real time does not count: Sleep(50) begun at 1000 ends once the
    // source reads 1050, checked about every real millisecond.
    const std::uint64_t start = GetTickCount64();
    while (GetTickCount64() - start < ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace tick {

void SetSource(std::function<std::uint64_t()> source) {
    // An empty function becomes a null pointer, which readers take as the steady clock;
    // ResetSource relies on this.
    auto next = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
    std::lock_guard lock(SourceLock());
    SourceSlot() = std::move(next);
}

void ResetSource() { SetSource(nullptr); }

bool IsReplaced() { return CurrentSource() != nullptr; }

} // namespace tick
