/*
 * Holds one process-wide sink behind a lock and passes each message to it on the calling thread.
 */
#include "platform/win32/PlatformLog.h"

#include <memory>
#include <mutex>

namespace platformlog {
namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const Sink>& SinkSlot() {
    static std::shared_ptr<const Sink> sink;
    return sink;
}

} // namespace

void SetSink(Sink sink) {
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard lock(SinkLock());
    SinkSlot() = std::move(next);
}

void Write(BYTE level, std::wstring_view message) {
    // Copied under the lock and called without it, so a sink may itself call Write or SetSink.
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(SinkLock());
        sink = SinkSlot();
    }
    if (sink) (*sink)(level, message);
}

} // namespace platformlog
