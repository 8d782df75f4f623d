/*
 * Adds device records to a fixed array and frees them at the end, with a lock to order the
 * appends.
 */
#include "core/runtime/ovDeviceList.h"

#include "core/device/ovDevice.h"

bool ovDeviceList::Append(ovDevice* device) {
    std::lock_guard lock(m_appendLock);
    const int n = m_nCount.load(std::memory_order_relaxed);
    if (!device || n >= kCapacity)
        return false;
    m_items[n].store(device, std::memory_order_release);
    // Stored after the slot, so a reader that sees the new count finds the record there.
    m_nCount.store(n + 1, std::memory_order_release);
    return true;
}

void ovDeviceList::DeleteAll() {
    std::lock_guard lock(m_appendLock);
    const int n = m_nCount.exchange(0, std::memory_order_acq_rel);
    for (int i = 0; i < n; ++i)
        delete m_items[i].exchange(nullptr, std::memory_order_acq_rel);
}
