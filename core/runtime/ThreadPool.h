#pragma once
// A fixed set of worker threads that run device tasks, one task per worker at a time.
// The worker deletes its task after running it.
#include "platform/win32/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class Runnable;
#include "platform/win32/Win32Thread.h"

class ThreadPool {
  public:
    enum State : LONG { kCreated = 0, kIdle = 1, kBusy = 2, kStopRequested = 3, kEnded = 4 };
    static constexpr DWORD kWorkerStack = 256 * 1024;

    ThreadPool() = default;
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Starts n workers and gives them time to become idle.
    void Create(DWORD n);
    // Hands the task to the first idle worker, waiting for one when all are busy. False (the
    // caller keeps the task) when the waits were cancelled or the pool is being destroyed.
    bool Dispatch(Runnable* task);
    // Ends a running and every later wait of Dispatch at once.
    void CancelWaits();
    // Stops every worker (a busy one ends its task first) and joins them all.
    void Destroy();

    DWORD GetCount() const { return m_nCount; }
    DWORD CountInState(State state) const;

  private:
    struct ThreadInfo {
        std::mutex lock;
        std::condition_variable wake;
        std::unique_ptr<Win32Thread> thread;
        Runnable* task = nullptr;
        bool stop = false;
        std::atomic<LONG> state{kCreated};
    };

    static unsigned WorkerProc(ThreadPool* pool, ThreadInfo* info);
    ThreadInfo* FindIdleWorker() const;
    ThreadInfo* WaitIdleWorker(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    std::vector<std::unique_ptr<ThreadInfo>> m_workers;
    DWORD m_nCount = 0;
    std::atomic<bool> m_bCancel{false};
};
