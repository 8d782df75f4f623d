#pragma once
// The main window's listing of new devices: every device heard for the first time gets the
// device-information query of a new row at once, as the real window queues it, and the query
// replies are counted. Every other message goes on to the end-to-end test driver.
#include "platform/win32/MessageWindow.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class CMSGCmdBlk;
class MainWindowDriver;

class ListingWindow : public MessageWindow {
public:
    explicit ListingWindow(MainWindowDriver& next);
    ~ListingWindow() override;
    ListingWindow(const ListingWindow&) = delete;
    ListingWindow& operator=(const ListingWindow&) = delete;

    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Forgets the counts and takes the current time as the start of a listing.
    void Restart();
    // Waits until `count` devices have been heard and their queries answered with values;
    // false after timeoutMs.
    bool WaitListed(int count, int timeoutMs);
    // Milliseconds from Restart to the last device heard and to the last complete query reply.
    double HeardMs();
    double ListedMs();
    int Listed();

private:
    void Loop();
    void OnNewDevice(CMSGCmdBlk* blk);
    void OnQueryReply(CMSGCmdBlk* blk);

    MainWindowDriver& m_next;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::deque<CMSGCmdBlk*> m_queue;
    bool m_stop = false;
    double m_start = 0, m_heard = 0, m_listed = 0;
    int m_heardCount = 0, m_listedCount = 0;
    std::thread m_thread;
};
