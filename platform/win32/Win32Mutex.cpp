/*
 * Implements an owned, recursive mutex as an owner id and a depth, and a table that shares mutexes
 * by name. Waits raise the depth through Acquire, Release lowers it, and waiters are offered the
 * mutex only when the depth reaches 0.
 */
#include "platform/win32/Win32Mutex.h"

#include "platform/win32/ThreadMessageQueue.h"

#include <map>
#include <mutex>
#include <string>

Win32Mutex::Win32Mutex(bool initialOwner) {
    // Acquire is called without the state lock, as no other thread can reach the object during
    // construction.
    if (initialOwner) Acquire(GetCurrentThreadId());
}

bool Win32Mutex::Release() {
    auto lock = LockState();
    // Ownership goes by thread id. After two waits by the owner, the first Release leaves depth 1
    // and the mutex still owned; the second frees it.
    if (m_depth == 0 || m_owner != GetCurrentThreadId()) return false;
    if (--m_depth == 0) {
        m_owner = 0;
        WakeWaiters();
    }
    return true;
}

bool Win32Mutex::CanAcquire(DWORD threadId) const { return m_depth == 0 || m_owner == threadId; }

void Win32Mutex::Acquire(DWORD threadId) {
    m_owner = threadId;
    ++m_depth;
}

namespace {

struct NamedMutexTable {
    std::mutex lock;
    // Weak references, so the table does not keep a mutex alive. std::less<> lets find take a
    // string view without building a key.
    std::map<std::wstring, std::weak_ptr<Win32Mutex>, std::less<>> entries;
};

// Never destroyed: a named mutex may be released during static destruction.
NamedMutexTable& Table() {
    static auto* table = new NamedMutexTable;
    return *table;
}

} // namespace

std::shared_ptr<Win32Mutex> OpenNamedMutex(std::wstring_view name) {
    NamedMutexTable& table = Table();
    // Held from lookup to insertion, so two threads opening the same new name get the same mutex.
    std::lock_guard lock(table.lock);
    auto it = table.entries.find(name);
    if (it != table.entries.end()) {
        if (auto existing = it->second.lock()) return existing;
    }
    std::wstring key(name);
    std::shared_ptr<Win32Mutex> created(new Win32Mutex(), [key](Win32Mutex* m) {
        NamedMutexTable& t = Table();
        {
            std::lock_guard l(t.lock);
            // The reference count reaches zero before this deleter gets the table lock, so another
            // thread may already have put a new mutex under the name. Only an expired entry is
            // erased; a live one belongs to that newer mutex.
            auto found = t.entries.find(key);
            if (found != t.entries.end() && found->second.expired()) t.entries.erase(found);
        }
        delete m;
    });
    table.entries[key] = created;
    return created;
}
