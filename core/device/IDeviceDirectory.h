#pragma once
// Device look-up the TLV handlers and credentials need; the core factory provides it.
#include "platform/win32/WinTypes.h"

class ovDevice;

class IDeviceDirectory {
  public:
    virtual ~IDeviceDirectory() = default;
    // The listed device whose own address (the my_address of its PDUs) is mac, or null.
    virtual ovDevice* FindDeviceByMac(const BYTE mac[6]) = 0;
    // The listed device whose destination address is addr, or null.
    virtual ovDevice* FindDeviceByAddr(const BYTE addr[6]) = 0;
};
