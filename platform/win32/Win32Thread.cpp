/*
 * Runs a body on a POSIX thread with a message queue, an exit code and a waitable end. Start makes
 * a State shared by the Win32Thread object and the running thread, so either may go first.
 * ThreadMain attaches the queue, runs the body, detaches the queue and then signals the end. The
 * pthread is joined or detached once, by Join or the destructor, with m_joinLock and m_joined
 * deciding which.
 */
#include "platform/win32/Win32Thread.h"

#include "platform/win32/ThreadMessageQueue.h"

#include <algorithm>
#include <pthread.h>
#include <unistd.h>

// Once ended is true it stays true and Acquire changes nothing, so every wait on a finished thread
// succeeds.
struct Win32Thread::State : WaitHandle {
    DWORD id = 0;
    std::function<unsigned()> body;
    pthread_t thread{};
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;

    void Finish(DWORD code) {
        // The flag and the code change under one lock, so whoever sees the thread ended also reads
        // its final exit code.
        auto lock = LockState();
        ended = true;
        exitCode = code;
        WakeWaiters();
    }
    DWORD CurrentExitCode() const {
        auto lock = LockState();
        return exitCode;
    }

protected:
    bool CanAcquire(DWORD) const override { return ended; }
    void Acquire(DWORD) override {}
};

namespace {

void* ThreadMain(void* arg) {
    // The thread keeps its own reference: its handle may be dropped while it runs.
    std::shared_ptr<Win32Thread::State> state(*static_cast<std::shared_ptr<Win32Thread::State>*>(arg));
    delete static_cast<std::shared_ptr<Win32Thread::State>*>(arg);
    threadqueue::AttachCurrent(state->id);
    const DWORD code = state->body();
    // Frees what the body captured on this thread, before anyone waiting is told that it has
    // ended.
    state->body = nullptr;
    // Detached before Finish, so once a wait on the thread succeeds, posts to its id already fail.
    threadqueue::DetachCurrent();
    state->Finish(code);
    return nullptr;
}

// Sanitizers need far more stack than the code itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kMinStack = 1024 * 1024;
#else
constexpr std::size_t kMinStack = 64 * 1024;
#endif

// Raises the size to the minimum, then rounds up to whole pages. With the 64 KiB minimum and
// 4096-byte pages, 70000 becomes 18 pages, 73728 bytes, and 10000 becomes 65536.
std::size_t StackSizeFor(std::size_t requested) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t size = std::max(requested, kMinStack);
    return (size + page - 1) / page * page;
}

} // namespace

std::unique_ptr<Win32Thread> Win32Thread::Start(std::function<unsigned()> body, std::size_t stackSize) {
    if (!body) return nullptr;
    auto state = std::make_shared<State>();
    // The queue exists before the thread does, so posts made as soon as Start returns are kept
    // even if the body has not begun.
    state->id = threadqueue::CreateForNewThread();
    state->body = std::move(body);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize) pthread_attr_setstacksize(&attr, StackSizeFor(stackSize));
    // A heap copy of the pointer, because state may go out of scope before the new thread reads
    // its argument; ThreadMain deletes it.
    auto* arg = new std::shared_ptr<State>(state);
    const int rc = pthread_create(&state->thread, &attr, ThreadMain, arg);
    pthread_attr_destroy(&attr);
    // ThreadMain never ran, so its argument and the reserved queue are released here.
    if (rc != 0) {
        delete arg;
        threadqueue::Discard(state->id);
        return nullptr;
    }
    return std::unique_ptr<Win32Thread>(new Win32Thread(state->id, state));
}

Win32Thread::Win32Thread(DWORD id, std::shared_ptr<State> state) : m_id(id), m_state(std::move(state)) {}

Win32Thread::~Win32Thread() {
    std::lock_guard lock(m_joinLock);
    if (m_joined) return;
    // A zero wait only asks whether the body has finished. If so the join is short; otherwise the
    // thread is detached and its own reference keeps the State alive.
    if (WaitForSingleObject(m_state.get(), 0) == WAIT_OBJECT_0)
        pthread_join(m_state->thread, nullptr);
    else
        pthread_detach(m_state->thread);
}

bool Win32Thread::Join(DWORD ms) {
    // A thread waiting for its own end would never see it signalled.
    if (m_id == GetCurrentThreadId()) return false;
    if (WaitForSingleObject(m_state.get(), ms) != WAIT_OBJECT_0) return false;
    // Taken only after the wait, so several threads can wait at once; the first one through joins
    // and the rest find m_joined set.
    std::lock_guard lock(m_joinLock);
    if (!m_joined) {
        pthread_join(m_state->thread, nullptr);
        m_joined = true;
    }
    return true;
}

// A body that returns 259 looks as if it were still running; wait on Handle to tell the two apart.
DWORD Win32Thread::ExitCode() const { return m_state->CurrentExitCode(); }

// The caller gets no ownership: the pointer is good at least as long as this Win32Thread exists.
WaitHandle* Win32Thread::Handle() const { return m_state.get(); }
