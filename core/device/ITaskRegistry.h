#pragma once
// The running device tasks, as far as the System MAC handler needs them; the core factory
// provides it.
#include "platform/win32/WinTypes.h"

class ITaskRegistry {
  public:
    virtual ~ITaskRegistry() = default;
    // When a reboot or upgrade task (kinds 2, 3, 4) is registered under the device id, gives it
    // the tick (GetTickCount) at which the device was heard with its System MAC.
    virtual void NotifyHeard(DWORD deviceId, DWORD tick) = 0;
};
