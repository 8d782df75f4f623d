/*
 * Holds one process-wide pointer for each of four core services, so code that needs a service
 * finds it here instead of being handed it. Setters and getters are single atomic operations, and
 * the slots are independent of one another. Nothing here owns or deletes the registered objects.
 */
#include "core/device/ovDeviceServices.h"

#include <atomic>

namespace {
std::atomic<IDeviceDirectory*> g_directory{nullptr};
std::atomic<ITransIdRegistry*> g_transIds{nullptr};
std::atomic<ITaskRegistry*> g_tasks{nullptr};
std::atomic<IFrameSink*> g_frameSink{nullptr};
} // namespace

void ovDeviceServices::SetDirectory(IDeviceDirectory* directory) {
    g_directory.store(directory);
}
void ovDeviceServices::SetTransIds(ITransIdRegistry* registry) {
    g_transIds.store(registry);
}
void ovDeviceServices::SetTasks(ITaskRegistry* registry) {
    g_tasks.store(registry);
}
void ovDeviceServices::SetFrameSink(IFrameSink* sink) {
    g_frameSink.store(sink);
}

IDeviceDirectory* ovDeviceServices::Directory() {
    return g_directory.load();
}
ITransIdRegistry* ovDeviceServices::TransIds() {
    return g_transIds.load();
}
ITaskRegistry* ovDeviceServices::Tasks() {
    return g_tasks.load();
}
IFrameSink* ovDeviceServices::FrameSink() {
    return g_frameSink.load();
}

ovDevice* ovDeviceServices::FindDeviceByMac(const BYTE mac[6]) {
    // Read into a local once, so the null test and the call use the same pointer even if the slot
    // changes meanwhile.
    IDeviceDirectory* d = Directory();
    return d ? d->FindDeviceByMac(mac) : nullptr;
}

ovDevice* ovDeviceServices::FindDeviceByAddr(const BYTE addr[6]) {
    IDeviceDirectory* d = Directory();
    return d ? d->FindDeviceByAddr(addr) : nullptr;
}
