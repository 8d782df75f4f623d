#pragma once
// The selected network adapter as the device records use it; the engine/environment provides it.
#include "platform/win32/WinTypes.h"

class IFrameSink {
  public:
    virtual ~IFrameSink() = default;
    // The MAC of the selected adapter; false (mac untouched) when none is selected.
    virtual bool GetOwnMac(BYTE mac[6]) = 0;
    // Writes one Ethernet frame on the selected adapter; false when there is no adapter or its
    // capture handle is closed.
    virtual bool SendFrame(const BYTE* frame, DWORD length) = 0;
};
