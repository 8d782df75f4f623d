#pragma once
// The device poller: one thread that runs between scans, re-queries every listed device that
// nothing holds each 5000 ms of the tick clock and greys out those that stopped answering.
#include "platform/win32/Win32Thread.h"

#include <memory>
#include <mutex>

class ovAppCore;
class ovDevice;

inline constexpr DWORD POLLER_PERIOD_MS = 5000;

// True for a device of one of the firmware versions the poller leaves alone.
bool IsOldFirmware(const ovDevice* device);
// True when the address begins with the site's exempt prefix ([Poller] ExemptPrefix): such
// devices are not polled, and the main window drops their failed queries.
bool IsPollerExemptMac(const BYTE mac[6]);

// The thread procedure: until WM_STOP_POLLER arrives in its queue; returns 0.
unsigned PollerProc(ovAppCore* app);

class DevicePoller {
public:
    DevicePoller() = default;
    ~DevicePoller() { Stop(); }
    DevicePoller(const DevicePoller&) = delete;
    DevicePoller& operator=(const DevicePoller&) = delete;

    // Starts PollerProc; callers start it only when none runs.
    void Start(ovAppCore* app);
    // When a poller runs: posts it WM_STOP_POLLER and waits for it without limit.
    void Stop();
    bool IsRunning() const;

private:
    mutable std::mutex m_lock;
    std::unique_ptr<Win32Thread> m_hPollerThread;
    DWORD m_nPollerThreadId = 0;
};
