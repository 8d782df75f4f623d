/*
 * Runs tasks on a fixed set of threads, each with room for a single task. Dispatch waits for a
 * worker in the idle state, marks it busy, stores the task and wakes it; the worker runs and
 * deletes the task, then reports itself idle again, which wakes a waiting Dispatch. Destroy
 * cancels those waits before it asks the workers to stop and joins them.
 */
#include "core/runtime/ThreadPool.h"

#include "core/runtime/Runnable.h"
#include "platform/win32/TickClock.h"
#include "platform/win32/Win32Thread.h"

#include <chrono>

ThreadPool::~ThreadPool() {
    Destroy();
}

void ThreadPool::Create(DWORD n) {
    std::lock_guard guard(m_lock);
    m_nCount = n;
    for (DWORD i = 0; i < n; ++i) {
        auto info = std::make_unique<ThreadInfo>();
        ThreadInfo* raw = info.get();
        info->thread = Win32Thread::Start([this, raw] { return WorkerProc(this, raw); }, kWorkerStack);
        if (info->thread)
            m_workers.push_back(std::move(info));
    }
    // Time for the workers to reach the idle state.
    Sleep(50);
}

unsigned ThreadPool::WorkerProc(ThreadPool* pool, ThreadInfo* info) {
    for (;;) {
        Runnable* task = nullptr;
        {
            std::unique_lock lock(info->lock);
            // Destroy may already have set kStopRequested; testing stop keeps that from being
            // turned back into idle.
            if (!info->task && !info->stop) {
                info->state = kIdle;
                pool->m_idle.notify_all();
            }
            info->wake.wait(lock, [info] { return info->task || info->stop; });
            // A task wins over a stop request: with both set, the worker runs the task, comes
            // round again and only then leaves.
            task = info->task;
        }
        if (!task)
            break;
        task->Run();
        task->StopAfterRun();
        Sleep(1);
        delete task;
        std::lock_guard lock(info->lock);
        // Left set, the pointer would end the next wait at once with a deleted task.
        info->task = nullptr;
    }
    info->state = kEnded;
    return 0;
}

ThreadPool::ThreadInfo* ThreadPool::FindIdleWorker() const {
    for (const auto& info : m_workers)
        if (info->state == kIdle)
            return info.get();
    return nullptr;
}

ThreadPool::ThreadInfo* ThreadPool::WaitIdleWorker(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (m_bCancel)
            return nullptr;
        if (ThreadInfo* info = FindIdleWorker())
            return info;
        // Workers signal without holding m_lock, so a signal can fall between the scan and this
        // wait. The 50 ms limit makes the scan run again in that case.
        m_idle.wait_for(lock, std::chrono::milliseconds(50));
    }
}

bool ThreadPool::Dispatch(Runnable* task) {
    ThreadInfo* info = nullptr;
    {
        std::unique_lock lock(m_lock);
        info = WaitIdleWorker(lock);
        if (!info)
            return false;
        // Only the request thread dispatches, so the idle worker stays ours.
        std::lock_guard workerLock(info->lock);
        info->state = kBusy;
        info->task = task;
    }
    info->wake.notify_one();
    return true;
}

void ThreadPool::CancelWaits() {
    m_bCancel = true;
    m_idle.notify_all();
}

void ThreadPool::Destroy() {
    CancelWaits();
    std::vector<std::unique_ptr<ThreadInfo>> workers;
    {
        std::lock_guard guard(m_lock);
        // Emptying the list under the lock makes a second call, such as the destructor's after an
        // explicit Destroy, find nothing to join.
        workers.swap(m_workers);
    }
    for (auto& info : workers) {
        std::lock_guard lock(info->lock);
        info->stop = true;
        if (!info->task)
            info->state = kStopRequested;
        info->wake.notify_one();
    }
    for (auto& info : workers)
        info->thread->Join(INFINITE);
}

DWORD ThreadPool::CountInState(State state) const {
    std::lock_guard guard(m_lock);
    DWORD n = 0;
    for (const auto& info : m_workers)
        if (info->state == state)
            ++n;
    return n;
}
