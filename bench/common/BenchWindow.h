#pragma once
// The main window as the benchmarks need it. Listing: every device heard for the first time gets
// the device-information query of a new row at once, as the real window queues it, and the query
// replies are counted. Operations: the end-to-end test driver runs their steps; the results of
// one kind of operation are counted on their way to it. Every other message goes to the driver.
#include "platform/win32/MessageWindow.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class CMSGCmdBlk;
class MainWindowDriver;

class BenchWindow : public MessageWindow {
  public:
    explicit BenchWindow(MainWindowDriver& next);
    ~BenchWindow() override;
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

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

    // Counts the results of operations replied with `msg` from now on.
    void CountResults(UINT msg);
    // Waits until `count` results came; false after timeoutMs.
    bool WaitResults(int count, int timeoutMs);
    // Milliseconds from CountResults to the last result; results whose device reports success.
    double ResultsMs();
    int Succeeded();

  private:
    void Loop();
    void OnNewDevice(CMSGCmdBlk* blk);
    void OnQueryReply(CMSGCmdBlk* blk);
    void NoteResult(UINT msg, const CMSGCmdBlk* blk);

    MainWindowDriver& m_next;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::deque<CMSGCmdBlk*> m_queue;
    bool m_stop = false;
    double m_start = 0, m_heard = 0, m_listed = 0;
    int m_heardCount = 0, m_listedCount = 0;
    UINT m_resultMsg = 0;
    double m_resultsStart = 0, m_lastResult = 0;
    int m_results = 0, m_succeeded = 0;
    std::thread m_thread;
};
