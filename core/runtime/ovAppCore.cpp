#include "core/runtime/ovAppCore.h"

namespace {
std::atomic<ovAppCore*> g_app{nullptr};
}

ovAppCore::ovAppCore() { g_app.store(this); }

ovAppCore::~ovAppCore() {
    ovAppCore* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

ovAppCore* AppCore() { return g_app.load(); }
