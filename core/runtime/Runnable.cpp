/*
 * Holds what the tasks share: the observer list, the deadline, access to PDU fields and the way
 * blocks leave a task. A task reports progress with copies of its block and gives up the block
 * itself once, in Finish. Blocks pass to the observers through HandOver, which deletes them if
 * nobody is attached. The observer list is guarded by its own lock, which is not held while
 * observers run.
 */
#include "core/runtime/Runnable.h"

#include "core/device/ovDevice.h"
#include "core/protocol/odp_requester.h"
#include "core/protocol/ovPacket.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovCoreFactory.h"

#include <algorithm>

namespace {
// Starts at 1 because serial 0 in a block means that it is not a progress report.
std::atomic<std::uint64_t> g_nextSerial{1};
}

Runnable::Runnable(ovCoreFactory* factory, CMSGCmdBlk* block)
    : m_pBlock(block), m_pFactory(factory), m_uSerial(g_nextSerial.fetch_add(1)) {
    // Paired with TaskDeleted in the destructor, so the factory can count the live tasks.
    if (m_pFactory)
        m_pFactory->TaskCreated();
}

Runnable::~Runnable() {
    // Only forgets the pointer; the block is not deleted with the task.
    m_pBlock = nullptr;
    // The factory waits for this before it goes away.
    if (m_pFactory)
        m_pFactory->TaskDeleted();
}

void Runnable::Attach(IObserver* observer) {
    std::lock_guard lock(m_observersLock);
    m_observers.push_back(observer);
}

void Runnable::Detach(IObserver* observer) {
    std::lock_guard lock(m_observersLock);
    std::erase(m_observers, observer);
}

void Runnable::DetachAll() {
    std::lock_guard lock(m_observersLock);
    m_observers.clear();
}

void Runnable::Notify(void* arg) {
    std::vector<IObserver*> observers;
    {
        // Works on a copy so that an observer may attach or detach during Update without blocking
        // on this lock. An observer detached meanwhile can still receive this one call.
        std::lock_guard lock(m_observersLock);
        observers = m_observers;
    }
    for (IObserver* observer : observers)
        observer->Update(arg);
}

void Runnable::HandOver(CMSGCmdBlk* block) {
    // One look at the observers: a DetachAll between a check and the call would leave the
    // block with nobody.
    std::vector<IObserver*> observers;
    {
        std::lock_guard lock(m_observersLock);
        observers = m_observers;
    }
    if (observers.empty()) {
        delete block;
        return;
    }
    // Every observer gets the same pointer, so no more than one of them may take ownership. The
    // task must not touch the block after this.
    for (IObserver* observer : observers)
        observer->Update(block);
}

void Runnable::CheckDeadline(DWORD elapsedMs) {
    // Reaching the limit exactly counts as expired.
    if (m_dwTimeout <= elapsedMs) {
        Stop();
        m_dwTimeout = 0;
    }
}

WORD Runnable::PduCode(ovPacket* packet) {
    // The code is in bytes 2 and 3 and the sender in bytes 4 to 9, so 10 bytes are the minimum.
    // Code 0 tells callers that the packet is too short.
    if (packet->GetPayloadLength() < 10)
        return 0;
    const BYTE* pdu = packet->GetPayload();
    // Big-endian: bytes 0x12 0x34 give 0x1234.
    return static_cast<WORD>(pdu[2] << 8 | pdu[3]);
}

bool Runnable::PduSender(ovPacket* packet, BYTE sender[6]) {
    if (packet->GetPayloadLength() < 10)
        return false;
    std::copy_n(packet->GetPayload() + 4, 6, sender);
    return true;
}

int Runnable::Parse(ovDevice* device, ovPacket* packet) {
    odp_ctx_t* context = device->GetOdpCtx();
    return context ? odp_receive(context, packet->GetPayload(), packet->GetPayloadLength()) : ODP_ERR_FAIL;
}

DWORD Runnable::SlotLength(ovDevice* device, odp_type_t type) {
    odp_ctx_t* context = device->GetOdpCtx();
    if (!context || type >= ODP_TLV_COUNT)
        return 0;
    // The slot length is read under the context's lock, so it cannot mix with a change made under
    // the same lock.
    std::lock_guard lock(context->lock);
    return context->slots[type].length;
}

ovDevice* Runnable::Device() const {
    return m_pBlock ? m_pBlock->m_pDevice : nullptr;
}

void Runnable::NotifyProgress() {
    HandOver(m_pBlock->MakeProgressCopy(m_uSerial));
}

void Runnable::Finish(UINT finalState) {
    ovDevice* device = Device();
    // Unregistering comes before the hand-over, so whoever receives the block no longer finds this
    // task under the device id.
    m_pFactory->Unregister(m_dwDeviceId, this);
    if (device)
        m_pFactory->RemoveTransId(device->GetTransId());
    // A final state of 0 leaves the block's state unchanged.
    if (finalState)
        m_pBlock->m_uState = finalState;
    CMSGCmdBlk* block = m_pBlock;
    // Cleared first because the receiver may delete the block at once; from here on Device()
    // returns null, and Finish must not be called again.
    m_pBlock = nullptr;
    HandOver(block);
}
