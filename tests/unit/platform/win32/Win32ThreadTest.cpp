/*
 * Checks threads that carry an id, an exit code and a waitable handle, along with the message
 * queues addressed by thread id. Bodies are held back by events, so that a thread is known to be
 * running while it is inspected. Results come back as exit codes, which are read after a join.
 * Timeouts run on a replaced tick source, which is reset before the local it reads goes away.
 */
#include "platform/win32/ThreadMessageQueue.h"
#include "platform/win32/TickClock.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr UINT kMsg = WM_USER + 1;

TEST(Win32ThreadTest, MessagePostedRightAfterStartIsNeverLost) {
    // The post races with the new thread's first queue call, so it is repeated; a lost message
    // would leave the body waiting forever. Each round sends a different number to rule out a
    // stale result.
    for (int round = 0; round < 50; ++round) {
        auto t = Win32Thread::Start([] {
            MSG msg{};
            return GetThreadMessage(&msg, INFINITE) ? static_cast<unsigned>(msg.wParam) : 0u;
        });
        ASSERT_TRUE(t);
        ASSERT_TRUE(PostThreadMessage(t->Id(), kMsg, 1000 + round, 0));
        ASSERT_TRUE(t->Join());
        EXPECT_EQ(t->ExitCode(), DWORD(1000 + round));
    }
}

TEST(Win32ThreadTest, ExitCodeJoinAndHandle) {
    Win32Event go(true, false);
    auto t = Win32Thread::Start([&] {
        WaitForSingleObject(&go, INFINITE);
        return 42u;
    });
    ASSERT_TRUE(t);
    EXPECT_NE(t->Id(), GetCurrentThreadId());
    // The body is blocked on the event, so the running state seen here and in the next checks does
    // not depend on timing.
    EXPECT_EQ(t->ExitCode(), STILL_ACTIVE);
    EXPECT_FALSE(t->Join(0));
    EXPECT_EQ(WaitForSingleObject(t->Handle(), 0), WAIT_TIMEOUT);
    go.Set();
    // The event is manual-reset and the handle of an ended thread stays signalled, so this wait
    // uses up neither and the joins below still succeed.
    WaitHandle* const handles[] = {&go, t->Handle()};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(t->Join());
    EXPECT_TRUE(t->Join(0)); // joining again is harmless
    EXPECT_EQ(t->ExitCode(), 42u);
}

TEST(Win32ThreadTest, JoinTimesOutOnTheReplacedClock) {
    std::atomic<std::uint64_t> now{0};
    tick::SetSource([&] { return now.fetch_add(2000); });
    Win32Event go(true, false);
    auto t = Win32Thread::Start([&] {
        WaitForSingleObject(&go, INFINITE);
        return 0u;
    });
    EXPECT_FALSE(t->Join(30000));
    tick::ResetSource();
    // Released after the failed join, because the body refers to this local event and must end
    // before the test does.
    go.Set();
    EXPECT_TRUE(t->Join());
}

TEST(Win32ThreadTest, SmallStackRuns) {
    auto t = Win32Thread::Start([] { return 7u; }, 16 * 1024);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->Join());
    EXPECT_EQ(t->ExitCode(), 7u);
}

TEST(Win32ThreadTest, NoBodyNoThread) { EXPECT_EQ(Win32Thread::Start(nullptr), nullptr); }

TEST(Win32ThreadTest, HandleDroppedWhileRunningLeavesTheThreadRunning) {
    Win32Event go(true, false), done(true, false);
    auto t = Win32Thread::Start([&] {
        WaitForSingleObject(&go, INFINITE);
        done.Set();
        return 0u;
    });
    // Dropping the object neither stops nor joins the thread. The wait on done is what shows that
    // the body still ran.
    t.reset();
    go.Set();
    EXPECT_EQ(WaitForSingleObject(&done, INFINITE), WAIT_OBJECT_0);
}

TEST(Win32ThreadTest, PostsFailOnceTheThreadHasEnded) {
    auto t = Win32Thread::Start([] { return 0u; });
    ASSERT_TRUE(t->Join());
    EXPECT_FALSE(PostThreadMessage(t->Id(), kMsg, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, kMsg, 0, 0));
}

TEST(ThreadMessageQueueTest, FirstInFirstOutAndPeek) {
    MSG msg{};
    EXPECT_FALSE(PeekThreadMessage(&msg)); // makes this thread's queue
    const DWORD me = GetCurrentThreadId();
    EXPECT_TRUE(PostThreadMessage(me, kMsg, 1, -1));
    EXPECT_TRUE(PostThreadMessage(me, kMsg + 1, 2, -2));
    ASSERT_TRUE(PeekThreadMessage(&msg));
    EXPECT_EQ(msg.message, kMsg);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, -1);
    // A zero limit is enough, since the second message is already queued.
    ASSERT_TRUE(GetThreadMessage(&msg, 0));
    EXPECT_EQ(msg.message, kMsg + 1);
    EXPECT_EQ(msg.lParam, -2);
    EXPECT_FALSE(PeekThreadMessage(&msg));
}

TEST(ThreadMessageQueueTest, GetTimesOutOnTheReplacedClock) {
    std::atomic<std::uint64_t> now{0};
    tick::SetSource([&] { return now.fetch_add(2000); });
    MSG msg{};
    EXPECT_FALSE(GetThreadMessage(&msg, 20000));
    tick::ResetSource();
}

TEST(ThreadMessageQueueTest, PlainThreadWithoutQueueCannotBePosted) {
    DWORD id = 0;
    // Asking for its id gives a plain thread no queue, and it has ended by the time of the post.
    std::thread([&] { id = GetCurrentThreadId(); }).join();
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(PostThreadMessage(id, kMsg, 0, 0));
}

TEST(ThreadMessageQueueTest, ManyProducersKeepTheirOrder) {
    constexpr int kProducers = 4, kEach = 500;
    // Each producer sends 0 to 499 in wParam and its own number in lParam. Producers may
    // interleave freely, but the numbers of one producer must arrive in order.
    auto consumer = Win32Thread::Start([] {
        std::vector<WPARAM> next(kProducers, 0);
        MSG msg{};
        for (int i = 0; i < kProducers * kEach; ++i) {
            if (!GetThreadMessage(&msg, INFINITE)) return 1u;
            auto producer = static_cast<size_t>(msg.lParam);
            // Exit code 2 marks a message out of order, 1 a failed read.
            if (msg.wParam != next[producer]++) return 2u;
        }
        return 0u;
    });
    ASSERT_TRUE(consumer);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) producers.emplace_back([&, p] {
        for (int i = 0; i < kEach; ++i) PostThreadMessage(consumer->Id(), kMsg, i, p);
    });
    for (auto& t : producers) t.join();
    ASSERT_TRUE(consumer->Join());
    EXPECT_EQ(consumer->ExitCode(), 0u);
}

} // namespace
