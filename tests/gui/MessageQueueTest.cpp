// The window-message layer: posting from threads, nested modal loops, removal by range, sending
// across threads, timers by id, and boxes asked for by worker threads.
#include "app/CWarnDlg.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

// WM_USER is 0x400, so this is 0x500 and stays clear of the range that starts at 0x600.
constexpr UINT WM_PING = WM_USER + 0x100;
// The first of five consecutive ids, 0x600 to 0x604, which the removal test addresses as a range.
constexpr UINT WM_RANGE = 0x600;

// Records what its handlers receive. The vectors have no lock: the tests rely on handlers running
// on the UI thread, which also reads the results, and handlerThread lets them check that.
class PingWnd : public CWnd {
public:
    PingWnd() { AttachWidget(new QWidget, nullptr, 0, 0); }
    std::vector<WPARAM> seen;
    std::vector<UINT_PTR> timers;
    std::thread::id handlerThread;
    std::function<void()> onPing;
    LRESULT OnPing(WPARAM wParam, LPARAM) {
        seen.push_back(wParam);
        handlerThread = std::this_thread::get_id();
        if (onPing) onPing();
        // Twice the parameter, so a sender can tell the handler's own result from a default of 0.
        return static_cast<LRESULT>(wParam * 2);
    }
    void OnTimer(UINT_PTR id) { timers.push_back(id); }
    DECLARE_MESSAGE_MAP()
};

// All range messages share one handler that stores only wParam, so the poster must put the id
// there to make them distinguishable.
BEGIN_MESSAGE_MAP(PingWnd, CWnd)
    ON_MESSAGE(WM_PING, &PingWnd::OnPing)
    ON_MESSAGE(WM_RANGE + 0, &PingWnd::OnPing)
    ON_MESSAGE(WM_RANGE + 1, &PingWnd::OnPing)
    ON_MESSAGE(WM_RANGE + 2, &PingWnd::OnPing)
    ON_MESSAGE(WM_RANGE + 3, &PingWnd::OnPing)
    ON_MESSAGE(WM_RANGE + 4, &PingWnd::OnPing)
    ON_WM_TIMER()
END_MESSAGE_MAP()

// A box that ends itself at the first ping it handles.
class EndingBox : public CWarnDlg {
public:
    int pings = 0;
    LRESULT OnPing(WPARAM, LPARAM) {
        ++pings;
        // The box ends at its first ping, so a count above 1 would mean that messages were still
        // dispatched after the end.
        EndDialog(IDOK);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EndingBox, CWarnDlg)
    ON_MESSAGE(WM_PING, &EndingBox::OnPing)
END_MESSAGE_MAP()

class MessageQueue : public ::testing::Test {
protected:
    void SetUp() override { guitest::EnsureApp(); }
};

// The worker starts only once the box is open, so its message must pass through the box's modal
// loop to reach another window. The handler then ends the box, and without that delivery DoModal
// would not return.
TEST_F(MessageQueue, MessagePostedByAWorkerWhileABoxIsModalReachesItsHandler) {
    PingWnd wnd;
    CWarnDlg box(nullptr, 0);
    wnd.onPing = [&] { box.EndDialog(IDOK); };
    std::thread worker;
    guitest::WhenModal([&](QWidget*) { worker = std::thread([&] { EXPECT_TRUE(PostMessage(&wnd, WM_PING, 7, 0)); }); });
    EXPECT_EQ(box.DoModal(), IDOK);
    // A std::thread must be joined before it is destroyed, or the program terminates.
    worker.join();
    ASSERT_EQ(wnd.seen.size(), 1u);
    EXPECT_EQ(wnd.seen[0], 7u);
    EXPECT_EQ(wnd.handlerThread, std::this_thread::get_id());
}

TEST_F(MessageQueue, QueuedMessagesAreRemovedByIdRange) {
    PingWnd wnd;
    // Nothing processes events until the WaitFor below, so all five messages are still queued when
    // they are peeked at and removed.
    for (UINT i = 0; i < 5; ++i) ASSERT_TRUE(wnd.Post(WM_RANGE + i, WM_RANGE + i, 0));
    PostedMessage peeked;
    // The last argument false leaves the message in the queue, which is why the removal still
    // finds three.
    ASSERT_TRUE(wnd.PeekMessage(&peeked, WM_RANGE + 1, WM_RANGE + 3, false));
    EXPECT_EQ(peeked.message, WM_RANGE + 1);
    std::vector<PostedMessage> removed = wnd.RemovePostedMessages(WM_RANGE + 1, WM_RANGE + 3);
    ASSERT_EQ(removed.size(), 3u);
    for (UINT i = 0; i < 3; ++i) EXPECT_EQ(removed[i].message, WM_RANGE + 1 + i);
    EXPECT_FALSE(wnd.PeekMessage(nullptr, WM_RANGE + 1, WM_RANGE + 3, false));
    EXPECT_TRUE(guitest::WaitFor([&] { return wnd.seen.size() == 2; }));
    // A little more time for a removed message to turn up after all, before the exact list is
    // compared.
    QTest::qWait(20);
    EXPECT_EQ(wnd.seen, (std::vector<WPARAM>{WM_RANGE, WM_RANGE + 4}));
}

// Three pings are queued and the first one ends the box; the other two must not reach it, neither
// in the ending loop nor during the later wait. Afterwards posting fails and sending returns 0
// without calling the handler.
TEST_F(MessageQueue, AModalLoopThatEndedDispatchesNothingMore) {
    EndingBox box;
    guitest::WhenModal([&](QWidget*) {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(box.PostMessage(WM_PING, 0, 0));
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    QTest::qWait(30);
    EXPECT_EQ(box.pings, 1);
    EXPECT_FALSE(box.PostMessage(WM_PING, 0, 0));
    EXPECT_EQ(SendMessage(&box, WM_PING, 0, 0), 0);
    EXPECT_EQ(box.pings, 1);
}

// A main window that logs where its messages run, and a box whose handler for WM_PING posts to
// the main window around its EndDialog, as the adapter handlers do with WM_CLOSE.
class LoggingWnd : public CWnd {
public:
    // The log belongs to the test and must outlive the window. The box writes to the same one, so
    // entries of both form a single sequence.
    explicit LoggingWnd(std::vector<std::string>* log) : m_log(log) { AttachWidget(new QWidget, nullptr, 0, 0); }
    LRESULT OnPing(WPARAM wParam, LPARAM) {
        m_log->push_back("main " + std::to_string(wParam));
        return 0;
    }
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::string>* m_log;
};

BEGIN_MESSAGE_MAP(LoggingWnd, CWnd)
    ON_MESSAGE(WM_PING, &LoggingWnd::OnPing)
END_MESSAGE_MAP()

class PostingBox : public CWarnDlg {
public:
    PostingBox(std::vector<std::string>* l, CWnd* m) : log(l), main(m) {}
    std::vector<std::string>* log;
    CWnd* main;
    std::function<void()> beforeEnd;
    // EndDialog does not leave the handler: the code after it still runs, and the second post is
    // made when the loop is already ending. Both posts are only queued, so neither can be logged
    // before this handler returns, unless beforeEnd runs a loop of its own.
    LRESULT OnPing(WPARAM, LPARAM) {
        main->PostMessage(WM_PING, 1, 0);
        if (beforeEnd) beforeEnd();
        EndDialog(IDOK);
        main->PostMessage(WM_PING, 2, 0);
        log->push_back("box handler returns");
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PostingBox, CWarnDlg)
    ON_MESSAGE(WM_PING, &PostingBox::OnPing)
END_MESSAGE_MAP()

TEST_F(MessageQueue, MessagesQueuedWhileAModalLoopEndsRunAfterDoModalReturnedInTheirOrder) {
    std::vector<std::string> log;
    LoggingWnd main(&log);
    PostingBox box(&log, &main);
    // Main 5 is queued behind the message that ends the box: the ended loop must not run it.
    guitest::WhenModal([&](QWidget*) {
        main.PostMessage(WM_PING, 0, 0);
        box.PostMessage(WM_PING, 0, 0);
        main.PostMessage(WM_PING, 5, 0);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    log.push_back("DoModal returned");
    // DoModal has returned by now; the last three entries come from messages dispatched while this
    // wait processes events.
    EXPECT_TRUE(guitest::WaitFor([&] { return log.size() == 6; }));
    EXPECT_EQ(log, (std::vector<std::string>{"main 0", "box handler returns", "DoModal returned", "main 5", "main 1", "main 2"}));
}

TEST_F(MessageQueue, AnInnerModalLoopStillDispatchesWhenTheOuterOneWasEnded) {
    std::vector<std::string> log;
    LoggingWnd main(&log);
    PostingBox outer(&log, &main);
    // While the outer box's handler runs, an inner box opens; the outer box is ended from
    // inside the inner loop, which goes on dispatching until the inner box ends.
    CWarnDlg inner(nullptr, 0);
    // Runs inside the outer handler, after main 1 was posted and before the outer box's own
    // EndDialog.
    outer.beforeEnd = [&] {
        guitest::WhenModal([&](QWidget*) {
            outer.EndDialog(IDCANCEL);
            main.PostMessage(WM_PING, 3, 0);
            // The two entries are main 1 and main 3. Main 3 was posted after the outer box was
            // ended, so its arrival shows that the inner loop is still dispatching.
            EXPECT_TRUE(guitest::WaitFor([&] { return log.size() == 2; }));
            inner.EndDialog(IDOK);
            // Posted after the inner box was ended, so it waits until the outer loop is gone too.
            // It is still ahead of main 2, which the outer handler posts later.
            main.PostMessage(WM_PING, 4, 0);
        });
        inner.DoModal();
        log.push_back("inner returned");
    };
    guitest::WhenModal([&](QWidget*) { outer.PostMessage(WM_PING, 0, 0); });
    // The outer box was ended twice, first with IDCANCEL and then with IDOK by its own handler;
    // the later result counts.
    EXPECT_EQ(outer.DoModal(), IDOK);
    log.push_back("outer returned");
    EXPECT_TRUE(guitest::WaitFor([&] { return log.size() == 7; }));
    EXPECT_EQ(log, (std::vector<std::string>{"main 1", "main 3", "inner returned", "box handler returns", "outer returned", "main 4",
                                             "main 2"}));
}

// The sender blocks until the UI thread has run the handler, so this thread must process events
// before it joins; joining first would leave both waiting. The -1 marks "no answer yet", and 21
// comes back doubled as 42.
TEST_F(MessageQueue, SendFromAWorkerRunsOnTheUiThreadAndReturnsTheResult) {
    PingWnd wnd;
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = SendMessage(&wnd, WM_PING, 21, 0); });
    EXPECT_TRUE(guitest::WaitFor([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(wnd.handlerThread, std::this_thread::get_id());
}

// The C++ object is still alive here, only its window is gone. A handler that ran would have
// returned 2, so the 0 shows that none did.
TEST_F(MessageQueue, PostingToAWindowThatIsGoneFails) {
    PingWnd wnd;
    wnd.DestroyWindow();
    EXPECT_FALSE(PostMessage(&wnd, WM_PING, 1, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_PING, 1, 0));
    EXPECT_EQ(SendMessage(&wnd, WM_PING, 1, 0), 0);
}

TEST_F(MessageQueue, TimersAreKeyedByIdAndARunningIdRestarts) {
    PingWnd wnd;
    EXPECT_EQ(wnd.SetTimer(7, 5), 7u);
    // Setting a running id again replaces its timer instead of adding one, so a single
    // KillTimer(7) ends it and the second call finds nothing.
    EXPECT_EQ(wnd.SetTimer(7, 5), 7u);
    EXPECT_EQ(wnd.SetTimer(9, 5), 9u);
    EXPECT_TRUE(guitest::WaitFor([&] {
        return std::count(wnd.timers.begin(), wnd.timers.end(), 7u) >= 2 && std::count(wnd.timers.begin(), wnd.timers.end(), 9u) >= 1;
    }));
    EXPECT_TRUE(wnd.KillTimer(7));
    EXPECT_FALSE(wnd.KillTimer(7));
    EXPECT_TRUE(wnd.KillTimer(9));
    // Earlier ticks are dropped, then six periods of 5 ms pass, in which a timer still running
    // would show up.
    wnd.timers.clear();
    QTest::qWait(30);
    EXPECT_TRUE(wnd.timers.empty());
}

TEST_F(MessageQueue, ABoxAskedForByAWorkerIsShownOnTheUiThread) {
    std::atomic<INT_PTR> result{-1};
    bool onUiThread = false;
    // Registered before the worker starts, so the box is certain to find the input that closes it.
    guitest::WhenModal([&](QWidget* modal) {
        onUiThread = QThread::currentThread() == qApp->thread() && modal->thread() == qApp->thread();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    std::thread worker([&] {
        CWarnDlg box(nullptr, 0);
        box.SetMessage(L"from a worker");
        result = box.DoModal();
    });
    // The worker waits in DoModal while the box runs on this thread, so events must be processed
    // here until the result arrives; only then can the worker be joined.
    EXPECT_TRUE(guitest::WaitFor([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), IDOK);
    EXPECT_TRUE(onUiThread);
}

} // namespace
