/*
 * Checks events, semaphores and mutexes through the common wait functions, both singly and in
 * groups, and on real as well as replaced clocks. A zero-time wait serves as the probe for state,
 * but a successful one also takes an auto-reset event, a semaphore count or a mutex, so the order
 * of the probes is part of each test. Mutexes are probed from a second thread, because their owner
 * would simply enter again. Threaded tests join before reading plain results.
 */
#include "platform/win32/TickClock.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Mutex.h"
#include "platform/win32/Win32Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

DWORD WaitOn(WaitHandle& h, DWORD ms = 0) { return WaitForSingleObject(&h, ms); }

// The result of a zero-time wait made on another thread (mutex ownership is per thread).
DWORD WaitFromOtherThread(WaitHandle& h, bool releaseMutex = false) {
    // Starts as a failure so that a wait that never stored its result cannot look like success.
    // The join makes the later read free of a race.
    DWORD rc = WAIT_FAILED;
    std::thread([&] {
        rc = WaitOn(h);
        // The thread that took the mutex must also release it, and it is about to end. The cast
        // requires that callers pass true only for a mutex.
        if (rc == WAIT_OBJECT_0 && releaseMutex) static_cast<Win32Mutex&>(h).Release();
    }).join();
    return rc;
}

TEST(Win32EventTest, ManualResetStaysSetUntilReset) {
    Win32Event ev(true, false);
    EXPECT_EQ(WaitOn(ev), WAIT_TIMEOUT);
    ev.Set();
    EXPECT_EQ(WaitOn(ev), WAIT_OBJECT_0);
    EXPECT_EQ(WaitOn(ev), WAIT_OBJECT_0);
    ev.Reset();
    EXPECT_EQ(WaitOn(ev), WAIT_TIMEOUT);
}

TEST(Win32EventTest, AutoResetIsTakenByOneWait) {
    Win32Event ev(false, true);
    EXPECT_EQ(WaitOn(ev), WAIT_OBJECT_0);
    EXPECT_EQ(WaitOn(ev), WAIT_TIMEOUT);
}

TEST(Win32EventTest, AutoResetSetReleasesOneOfTwoBlockedWaiters) {
    Win32Event ev(false, false);
    // Counts the woken threads, so the test can tell that one Set has been taken before it makes
    // the next.
    Win32Semaphore woke(0, 2);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) waiters.emplace_back([&] {
        WaitOn(ev, INFINITE);
        woke.Release();
    });
    // This may run before either waiter blocks. The event stays set until one of them takes it, so
    // the signal is not lost.
    ev.Set();
    EXPECT_EQ(WaitOn(woke, INFINITE), WAIT_OBJECT_0);
    // Setting again before the first signal was taken would merge both into one and leave a waiter
    // blocked for good, hence the wait on woke in between.
    ev.Set();
    EXPECT_EQ(WaitOn(woke, INFINITE), WAIT_OBJECT_0);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(WaitOn(ev), WAIT_TIMEOUT); // each Set was taken exactly once
}

TEST(Win32EventTest, SetWakesAWaiterBlockedOnAnotherThread) {
    Win32Event ev(true, false);
    DWORD rc = WAIT_FAILED;
    std::thread t([&] { rc = WaitOn(ev, INFINITE); });
    ev.Set();
    t.join();
    EXPECT_EQ(rc, WAIT_OBJECT_0);
}

TEST(Win32SemaphoreTest, ReleaseRespectsTheMaximum) {
    struct Case {
        LONG initial, maximum, release;
        bool ok;
        LONG previous;
    };
    const Case cases[] = {
        {1, 2, 1, true, 1}, {2, 2, 1, false, -1}, {0, 3, 3, true, 0}, {0, 3, 4, false, -1},
        {1, 5, 0, false, -1}, {1, 5, -1, false, -1}, {9, 3, 1, false, -1}, // 9 is kept at the maximum
    };
    for (const Case& c : cases) {
        Win32Semaphore sem(c.initial, c.maximum);
        // A failed release must leave this untouched, so the refused cases expect -1. Releasing is
        // all or nothing: 0 of 3 plus 4 fails instead of stopping at 3.
        LONG previous = -1;
        EXPECT_EQ(sem.Release(c.release, &previous), c.ok) << c.initial << "/" << c.maximum << "+" << c.release;
        EXPECT_EQ(previous, c.previous);
    }
}

TEST(Win32SemaphoreTest, EachWaitTakesOne) {
    Win32Semaphore sem(2, 4);
    EXPECT_EQ(WaitOn(sem), WAIT_OBJECT_0);
    EXPECT_EQ(WaitOn(sem), WAIT_OBJECT_0);
    EXPECT_EQ(WaitOn(sem), WAIT_TIMEOUT);
    EXPECT_TRUE(sem.Release(4));
    EXPECT_FALSE(sem.Release(1)); // a failed release leaves the count as it was
    for (int i = 0; i < 4; ++i) EXPECT_EQ(WaitOn(sem), WAIT_OBJECT_0);
    EXPECT_EQ(WaitOn(sem), WAIT_TIMEOUT);
}

TEST(Win32SemaphoreTest, ProducersAndConsumersBalance) {
    // The maximum is far above the 3000 items produced, so no release can fail even if the
    // consumers lag behind.
    Win32Semaphore items(0, 100000);
    std::atomic<int> consumed{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 3; ++p) threads.emplace_back([&] {
        for (int i = 0; i < 1000; ++i) items.Release();
    });
    for (int c = 0; c < 3; ++c) threads.emplace_back([&] {
        for (int i = 0; i < 1000; ++i) {
            WaitOn(items, INFINITE);
            ++consumed;
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(consumed.load(), 3000);
    EXPECT_EQ(WaitOn(items), WAIT_TIMEOUT);
}

TEST(Win32MutexTest, OwnerReentersOthersWaitUntilFullyReleased) {
    Win32Mutex m;
    EXPECT_EQ(WaitOn(m), WAIT_OBJECT_0);
    EXPECT_EQ(WaitOn(m), WAIT_OBJECT_0);
    EXPECT_EQ(WaitFromOtherThread(m), WAIT_TIMEOUT);
    EXPECT_TRUE(m.Release());
    // Two waits by the owner need two releases; after the first one the mutex is still held.
    EXPECT_EQ(WaitFromOtherThread(m), WAIT_TIMEOUT);
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.Release()); // not owned any more
    EXPECT_EQ(WaitFromOtherThread(m, true), WAIT_OBJECT_0);
}

TEST(Win32MutexTest, InitialOwnerAndReleaseByAnotherThreadFails) {
    Win32Mutex m(true);
    bool released = true;
    std::thread([&] { released = m.Release(); }).join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(m.Release());
    EXPECT_EQ(WaitFromOtherThread(m, true), WAIT_OBJECT_0);
}

TEST(Win32MutexTest, ExcludesThreadsUnderContention) {
    Win32Mutex m;
    // A plain long, guarded by the mutex alone. Four threads adding 500 each must give 2000, and a
    // lost update would show as less.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&] {
        for (int i = 0; i < 500; ++i) {
            WaitOn(m, INFINITE);
            // The second wait enters the mutex again, so contention also covers the nested count.
            WaitOn(m, INFINITE);
            ++counter;
            m.Release();
            m.Release();
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 2000);
}

TEST(NamedMutexTest, OneObjectPerNameWhileReferenced) {
    auto a = OpenNamedMutex(L"TUL.test.one");
    auto b = OpenNamedMutex(L"TUL.test.one");
    auto other = OpenNamedMutex(L"tul.test.one"); // names are case-sensitive
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    ASSERT_EQ(WaitOn(*a), WAIT_OBJECT_0);
    // Ownership taken through one reference blocks a wait through the other, as both name the same
    // object.
    EXPECT_EQ(WaitFromOtherThread(*b), WAIT_TIMEOUT);
    a->Release();
}

TEST(NamedMutexTest, EntryGoesWithTheLastReference) {
    {
        auto held = OpenNamedMutex(L"TUL.test.dropped");
        ASSERT_EQ(WaitOn(*held), WAIT_OBJECT_0); // owned and never released
    }
    auto fresh = OpenNamedMutex(L"TUL.test.dropped");
    // The wait has to come from another thread: had the old mutex survived, this thread would
    // still own it and would get in regardless.
    EXPECT_EQ(WaitFromOtherThread(*fresh, true), WAIT_OBJECT_0);
}

TEST(NamedMutexTest, ConcurrentOpenersShareOneMutex) {
    // Each thread writes its own slot, so no lock is needed, and the stored references keep the
    // name in use while the rest open it.
    std::vector<std::shared_ptr<Win32Mutex>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = OpenNamedMutex(L"TUL.test.shared"); });
    for (auto& t : threads) t.join();
    for (auto& m : seen) EXPECT_EQ(m, seen[0]);
}

TEST(WaitForMultipleTest, AnyReturnsTheFirstSignalledIndex) {
    Win32Event a(true, false), b(true, true), c(true, true);
    WaitHandle* const handles[] = {&a, &b, &c};
    // The first handle is unset and both others are set, so the lower index, 1, wins.
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    b.Reset();
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
}

TEST(WaitForMultipleTest, AllTakesNothingUntilEveryHandleCanBeTaken) {
    Win32Event ev(false, true);
    Win32Semaphore sem(0, 1);
    WaitHandle* const handles[] = {&ev, &sem};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitOn(ev), WAIT_OBJECT_0); // the event was left set
    // The probe above took the auto-reset event, so it is set again for the wait on both.
    ev.Set();

    DWORD rc = WAIT_FAILED;
    std::thread t([&] { rc = WaitForMultipleObjects(2, handles, TRUE, INFINITE); });
    // Works whether or not the thread is already waiting, since the count stays until taken.
    sem.Release();
    t.join();
    EXPECT_EQ(rc, WAIT_OBJECT_0);
    EXPECT_EQ(WaitOn(ev), WAIT_TIMEOUT);
    EXPECT_EQ(WaitOn(sem), WAIT_TIMEOUT);
}

TEST(WaitForMultipleTest, BadHandleListsFail) {
    Win32Event ev(true, true);
    WaitHandle* const dup[] = {&ev, &ev};
    WaitHandle* const withNull[] = {&ev, nullptr};
    std::vector<WaitHandle*> tooMany(MAXIMUM_WAIT_OBJECTS + 1, &ev);
    EXPECT_EQ(WaitForMultipleObjects(0, dup, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, withNull, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, dup, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(tooMany.size()), tooMany.data(), FALSE, 0), WAIT_FAILED);
    // The same repeated handle that fails a wait for all is accepted in a wait for any.
    EXPECT_EQ(WaitForMultipleObjects(2, dup, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(WaitTimeoutTest, TimesOutOnTheReplacedClock) {
    std::atomic<std::uint64_t> now{0};
    // At 3000 ms a reading, the 60000 ms limit is reached after about twenty readings.
    tick::SetSource([&] { return now.fetch_add(3000); });
    Win32Event ev(true, false);
    EXPECT_EQ(WaitOn(ev, 60000), WAIT_TIMEOUT); // a minute of fake time, no real minute
    // The source refers to a local, so it must go before the test returns; no fixture does it
    // here.
    tick::ResetSource();
}

TEST(WaitTimeoutTest, TimedWaitSeesASignalBeforeTheLimit) {
    std::atomic<std::uint64_t> now{0};
    tick::SetSource([&] { return now.load(); }); // the clock stands still
    Win32Event ev(true, false);
    DWORD rc = WAIT_FAILED;
    // With the clock standing still the limit cannot be reached, so the signal is what ends this
    // wait.
    std::thread t([&] { rc = WaitOn(ev, 1000); });
    ev.Set();
    t.join();
    EXPECT_EQ(rc, WAIT_OBJECT_0);
    tick::ResetSource();
}

} // namespace
