/*
 * Drives the thread pool with tasks that count their runs and deletions and can be held inside Run
 * by a gate, which keeps workers busy for as long as a test needs. Dispatch hands a task to an
 * idle worker, which runs it, stops it, deletes it and turns idle again. If Dispatch returns
 * false, the task still belongs to the caller. Tasks keep plain pointers to their counters and
 * gate, so both must live until the task is deleted.
 */
#include "core/runtime/ThreadPool.h"
#include "core/runtime/Runnable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Lets the test hold tasks in Run until it opens the gate.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void Open() {
        std::lock_guard guard(lock);
        // Set under the lock, so a waiter that has just seen it false can't miss the wake-up. The
        // gate never closes again, and later tasks pass straight through.
        open = true;
        opened.notify_all();
    }
    void Wait() {
        std::unique_lock guard(lock);
        opened.wait(guard, [this] { return open; });
    }
};

struct Counters {
    std::atomic<int> ran{0};
    std::atomic<int> deleted{0};
    std::atomic<int> stoppedAtDelete{0};
};

class TestTask : public Runnable {
  public:
    TestTask(Counters* counters, Gate* gate)
        : Runnable(nullptr, nullptr), m_counters(counters), m_gate(gate) {}
    ~TestTask() override {
        if (IsStopped())
            ++m_counters->stoppedAtDelete;
        // Counted last, so a test that sees the deletion can already rely on stoppedAtDelete.
        ++m_counters->deleted;
    }
    void Run() override {
        ++m_counters->ran;
        if (m_gate)
            m_gate->Wait();
    }

  private:
    Counters* m_counters;
    Gate* m_gate;
};

// Polls once per millisecond for at least 10 seconds before giving up, and returns as soon as the
// condition holds.
template <class Pred> bool Eventually(Pred pred) {
    for (int i = 0; i < 10000 && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

TEST(ThreadPoolTest, TaskIsRunStoppedAndDeletedAndTheWorkerIdleAgain) {
    Counters counters;
    ThreadPool pool;
    pool.Create(4);
    ASSERT_TRUE(Eventually([&] { return pool.CountInState(ThreadPool::kIdle) == 4; }));
    ASSERT_TRUE(pool.Dispatch(new TestTask(&counters, nullptr)));
    EXPECT_TRUE(Eventually([&] { return counters.deleted == 1; }));
    EXPECT_EQ(counters.ran, 1);
    EXPECT_EQ(counters.stoppedAtDelete, 1);
    EXPECT_TRUE(Eventually([&] { return pool.CountInState(ThreadPool::kIdle) == 4; }));
}

TEST(ThreadPoolTest, Dispatch255WaitsForAWorkerOf254) {
    Counters counters;
    Gate gate;
    ThreadPool pool;
    pool.Create(254);
    EXPECT_EQ(pool.GetCount(), 254u);
    ASSERT_TRUE(Eventually([&] { return pool.CountInState(ThreadPool::kIdle) == 254; }));
    for (int i = 0; i < 254; ++i)
        ASSERT_TRUE(pool.Dispatch(new TestTask(&counters, &gate)));
    // Separate counters tell this task from the 254 held ones. They are destroyed before the pool,
    // so the closing wait for the deletion has to stay.
    Counters lastCounters;
    auto last =
        std::async(std::launch::async, [&] { return pool.Dispatch(new TestTask(&lastCounters, nullptr)); });
    // All 254 workers are held at the gate, so a call still unfinished after 100 ms shows that
    // Dispatch blocks instead of refusing.
    EXPECT_EQ(last.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(lastCounters.ran, 0);
    gate.Open();
    EXPECT_TRUE(last.get());
    EXPECT_TRUE(Eventually([&] { return lastCounters.deleted == 1 && counters.deleted == 254; }));
}

TEST(ThreadPoolTest, CancelledWaitGivesTheTaskBack) {
    Counters counters;
    Gate gate;
    ThreadPool pool;
    pool.Create(2);
    ASSERT_TRUE(Eventually([&] { return pool.CountInState(ThreadPool::kIdle) == 2; }));
    pool.Dispatch(new TestTask(&counters, &gate));
    pool.Dispatch(new TestTask(&counters, &gate));
    auto* waiting = new TestTask(&counters, nullptr);
    auto dispatched = std::async(std::launch::async, [&] { return pool.Dispatch(waiting); });
    // The other thread may not have reached Dispatch yet, so the cancel must also hold for a wait
    // that begins after it.
    pool.CancelWaits();
    EXPECT_FALSE(dispatched.get());
    delete waiting;
    gate.Open();
}

TEST(ThreadPoolTest, DestroyJoinsBusyWorkersAfterTheirTasks) {
    Counters counters;
    Gate gate;
    auto pool = std::make_unique<ThreadPool>();
    pool->Create(8);
    ASSERT_TRUE(Eventually([&] { return pool->CountInState(ThreadPool::kIdle) == 8; }));
    for (int i = 0; i < 3; ++i)
        pool->Dispatch(new TestTask(&counters, &gate));
    // Waits until three tasks are inside Run, so that Destroy surely meets busy workers next to
    // the five idle ones.
    ASSERT_TRUE(Eventually([&] { return counters.ran == 3; }));
    auto destroyed = std::async(std::launch::async, [&] { pool->Destroy(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    gate.Open();
    destroyed.get();
    // Every worker has ended: the busy ones deleted their tasks first.
    EXPECT_EQ(counters.deleted, 3);
    Counters after;
    auto* refused = new TestTask(&after, nullptr);
    EXPECT_FALSE(pool->Dispatch(refused));
    delete refused;
}

} // namespace
