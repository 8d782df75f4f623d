#pragma once
// Bounded blocking FIFO of owned pointers. After Abort, pushes are refused while the items
// still queued can be popped; a destroyed queue deletes what it holds. Time-outs follow the
// program's tick clock.
#include "platform/win32/TickClock.h"
#include "platform/win32/WinTypes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class CMSGCmdBlk;
class ovPacket;

template <class T> struct ovQueueCapacity { static constexpr std::size_t value = 8192; };
template <> struct ovQueueCapacity<ovPacket*> { static constexpr std::size_t value = 2048; };

template <class T> class ovQueue {
  public:
    static constexpr std::size_t kCapacity = ovQueueCapacity<T>::value;

    ovQueue() = default;
    ovQueue(const ovQueue&) = delete;
    ovQueue& operator=(const ovQueue&) = delete;
    ~ovQueue() {
        std::lock_guard lock(m_lock);
        m_bAborted = true;
        for (T item : m_list)
            delete item;
        m_list.clear();
    }

    // True when queued; the queue then owns the item. False when aborted or full.
    bool Push(T item) {
        {
            std::lock_guard lock(m_lock);
            if (m_bAborted || m_list.size() >= kCapacity)
                return false;
            m_list.push_back(item);
        }
        m_ready.notify_one();
        return true;
    }

    // The oldest item, or null on time-out or when aborted and empty. INFINITE waits without limit.
    T Pop(DWORD timeoutMs) {
        std::unique_lock lock(m_lock);
        if (!tick::WaitFor(m_ready, lock, timeoutMs, [this] { return !m_list.empty() || m_bAborted; }))
            return nullptr;
        // Queued items come out before the abort is seen.
        if (m_list.empty())
            return nullptr;
        T item = m_list.front();
        m_list.pop_front();
        return item;
    }

    // Wakes every waiting and future Pop and refuses later pushes. Returns the aborted flag.
    bool Abort() {
        {
            std::lock_guard lock(m_lock);
            m_bAborted = true;
        }
        m_ready.notify_all();
        return true;
    }

    bool IsAborted() const {
        std::lock_guard lock(m_lock);
        return m_bAborted;
    }

    std::size_t GetCount() const {
        std::lock_guard lock(m_lock);
        return m_list.size();
    }

  private:
    mutable std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<T> m_list;
    bool m_bAborted = false;
};
