#include "core/runtime/ovAppCore.h"

#include "platform/win32/PlatformLog.h"

namespace {
std::atomic<ovAppCore*> g_app{nullptr};
}

ovAppCore::ovAppCore() {
    g_app.store(this);
    // What the platform layer recovers from goes to the program's log.
    platformlog::SetSink([](BYTE level, std::wstring_view message) { TulLog(level, L"%s", message); });
}

ovAppCore::~ovAppCore() {
    ovAppCore* self = this;
    if (g_app.compare_exchange_strong(self, nullptr)) platformlog::SetSink(nullptr);
}

ovAppCore* AppCore() { return g_app.load(); }
