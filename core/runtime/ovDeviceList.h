#pragma once
// The factory's device records: appended while other threads walk the list, never moved
// or removed while the core runs. A walk sees every record appended before it began.
#include "platform/win32/WinTypes.h"

#include <array>
#include <atomic>
#include <mutex>

class ovDevice;

class ovDeviceList {
  public:
    static constexpr int kCapacity = 256;

    ovDeviceList() = default;
    ovDeviceList(const ovDeviceList&) = delete;
    ovDeviceList& operator=(const ovDeviceList&) = delete;

    // Publishes a fully built record; false when the list is full (the caller keeps it).
    bool Append(ovDevice* device);
    int GetCount() const { return m_nCount.load(std::memory_order_acquire); }
    ovDevice* GetAt(int index) const { return m_items[index].load(std::memory_order_acquire); }
    // Deletes every record; only while no other thread uses the list.
    void DeleteAll();

  private:
    std::mutex m_appendLock;
    std::array<std::atomic<ovDevice*>, kCapacity> m_items{};
    std::atomic<int> m_nCount{0};
};
