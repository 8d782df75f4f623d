#pragma once
// Plays the main window for end-to-end tests: receives the core's posts on a thread of its
// own (the "UI thread") and answers the reply messages as the main window's reply handlers do,
// re-queuing each block with its next step until the operation ends.
#include "core/runtime/CMSGCmdBlk.h"
#include "platform/win32/MessageWindow.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ovDevice;

class MainWindowDriver : public MessageWindow {
public:
    static constexpr int kTimedOut = -100;

    MainWindowDriver();
    ~MainWindowDriver() override;
    MainWindowDriver(const MainWindowDriver&) = delete;
    MainWindowDriver& operator=(const MainWindowDriver&) = delete;

    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }

    // One discovery scan as the scan thread queues it; returns when its block came back.
    bool Scan(int timeoutMs = 60000);
    // Devices heard for the first time (follow-up blocks) so far.
    std::vector<ovDevice*> NewDevices();
    // Runs one operation on the device from its BEGIN state to its result; the device's final
    // command state, or kTimedOut.
    int Run(int cmd, ovDevice* device, int timeoutMs = 60000, std::wstring fwFile = L"");
    // An information query (state 4 of a discovery block); the command state after it.
    int Query(ovDevice* device, const OdpTypeList& types, int timeoutMs = 30000);
    int Count(UINT msg);
    // Waits until a message with that id was posted.
    bool WaitFor(UINT msg, int timeoutMs);

private:
    struct Msg {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    void Loop();
    void Handle(const Msg& m);
    void OnPoller(CMSGCmdBlk* blk);
    void OnOperation(CMSGCmdBlk* blk);
    void FirstRequest(CMSGCmdBlk* blk);
    void ChangePwdSalt(ovDevice* dev);
    void Queue(CMSGCmdBlk* blk, int kind, UINT state, OdpTypeList types, bool pending);
    void Finish(CMSGCmdBlk* blk);

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<Msg> m_queue;
    bool m_stop = false;
    std::map<UINT, int> m_counts;
    std::vector<ovDevice*> m_newDevices;
    int m_scansDone = 0;
    std::map<ovDevice*, int> m_results;
    std::map<ovDevice*, std::wstring> m_fwFiles;
    std::thread m_thread;
};
