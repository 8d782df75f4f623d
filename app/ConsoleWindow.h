#pragma once
// The window the program reports to while it has no main window of its own: it keeps the
// posted messages for the main thread, which runs one discovery scan and reads the devices'
// information, and lists what answered on standard output.
#include "core/runtime/CMSGCmdBlk.h"
#include "platform/win32/MessageWindow.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class ovDevice;

class ConsoleWindow : public MessageWindow {
  public:
    ConsoleWindow() = default;
    ~ConsoleWindow() override;

    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // One discovery scan, then the device-information query of every device heard; false when
    // the scan could not be queued or did not end within the time limit.
    bool Scan(DWORD timeoutMs);
    const std::vector<ovDevice*>& Devices() const { return m_devices; }
    // Refuses further messages and deletes the command blocks still queued.
    void Close();

  private:
    struct Msg {
        UINT msg;
        LPARAM lParam;
    };
    bool Pump(DWORD timeoutMs);
    void OnPoller(CMSGCmdBlk* block);
    void StartDiscovery(CMSGCmdBlk* block);
    void QueryDevInfo(ovDevice* device);

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<Msg> m_queue;
    bool m_closed = false;
    bool m_scanDone = false;
    int m_pendingQueries = 0;
    std::vector<ovDevice*> m_devices;
};
