#pragma once
// Where the device records, their TLV handlers and credentials reach the rest of the core.
// The owners register themselves when they are made and clear their slot before they go;
// an empty slot makes the handler or callback fail the way a missing device does.
#include "core/device/IDeviceDirectory.h"
#include "core/device/IFrameSink.h"
#include "core/device/ITaskRegistry.h"
#include "core/device/ITransIdRegistry.h"

class ovDeviceServices {
  public:
    static void SetDirectory(IDeviceDirectory* directory);
    static void SetTransIds(ITransIdRegistry* registry);
    static void SetTasks(ITaskRegistry* registry);
    static void SetFrameSink(IFrameSink* sink);

    static IDeviceDirectory* Directory();
    static ITransIdRegistry* TransIds();
    static ITaskRegistry* Tasks();
    static IFrameSink* FrameSink();

    // Device look-ups; null when no directory is registered.
    static ovDevice* FindDeviceByMac(const BYTE mac[6]);
    static ovDevice* FindDeviceByAddr(const BYTE addr[6]);
};
