/*
 * Keeps the devices, the transaction ids in use and the list of tasks by device id, and chooses
 * the kind of task for each block. A task is made by CreateRunnable, listed by Register and given
 * to the pool by Execute; packets then reach it through PushPacket until it unregisters. The task
 * list, the ids and the live count each have their own lock. A stopped task can stay listed for a
 * while, so the busy tests and lookups check IsStopped and not just the id.
 */
#include "core/runtime/ovCoreFactory.h"

#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/protocol/odp_frame.h"
#include "core/protocol/ovPacket.h"
#include "core/runtime/CommonRun.h"
#include "core/runtime/FTPRun.h"
#include "core/runtime/IEThInterface.h"
#include "core/runtime/IInvoke.h"
#include "core/runtime/RebootRun.h"
#include "core/runtime/TFTPRun.h"
#include "core/runtime/ThreadPool.h"
#include "core/runtime/ovAppCore.h"
#include "platform/win32/TickClock.h"

#include <algorithm>

namespace {
ovCoreFactory* g_factory = nullptr;
constexpr DWORD kUpgradeTftp = 1;
constexpr DWORD kUpgradeFtp = 2;

bool Lists(const CMSGCmdBlk* block, odp_type_t type) {
    return std::find(block->m_TlvList.begin(), block->m_TlvList.end(), type) != block->m_TlvList.end();
}
} // namespace

ovCoreFactory* ovCoreFactory::GetInstance() {
    if (!g_factory)
        g_factory = new ovCoreFactory;
    return g_factory;
}

void ovCoreFactory::ReleaseInstance() {
    delete g_factory;
    g_factory = nullptr;
}

ovCoreFactory::ovCoreFactory(DWORD poolSize) : m_pPool(std::make_unique<ThreadPool>()) {
    m_pPool->Create(poolSize);
    ovDeviceServices::SetDirectory(this);
    ovDeviceServices::SetTransIds(this);
    ovDeviceServices::SetTasks(this);
}

ovCoreFactory::~ovCoreFactory() {
    // The services are withdrawn first, so a lookup through them no longer gives a factory that is
    // being taken apart.
    ovDeviceServices::SetTasks(nullptr);
    ovDeviceServices::SetTransIds(nullptr);
    ovDeviceServices::SetDirectory(nullptr);
    m_pEngine = nullptr;
    // Workers still running a task end it first; the records go only after every worker.
    AbortAll();
    m_pPool->Destroy();
    {
        std::lock_guard lock(m_taskLock);
        m_TaskList.clear();
    }
    {
        std::lock_guard lock(m_transLock);
        m_TransIds.clear();
    }
    DeleteAllDevices();
}

// Discovery is listed like a device, under the hash of the multicast address, so IsBusy serves it
// unchanged.
DWORD ovCoreFactory::BroadcastId() {
    return HashMac(g_OdpMulticastMac);
}

// The first match wins, so the order matters: a set request that lists TLV_RESET_DEFAULT gets
// TIMEOUT_RESET, not TIMEOUT_SET, and a reboot entry outranks the rest.
DWORD ovCoreFactory::TimeoutFor(const CMSGCmdBlk* block) {
    if (Lists(block, TLV_REBOOT_ACTION))
        return TIMEOUT_REBOOT;
    if (Lists(block, TLV_REBOOT_AFTER_UPGRADE))
        return TIMEOUT_UPGRADE;
    if (Lists(block, TLV_RESET_DEFAULT))
        return TIMEOUT_RESET;
    if (block->m_nCmdIndex == REQ_SET)
        return TIMEOUT_SET;
    return TIMEOUT_DEFAULT;
}

// Polls, taking the task lock only inside IsBusy, so the running task can still receive packets
// and unregister. It ends when the device's tasks are stopped, even if still listed. After a
// cancel it returns false for a free device too.
bool ovCoreFactory::WaitWhileBusy(DWORD deviceId) {
    while (IsBusy(deviceId)) {
        if (m_bCancelWaits)
            return false;
        Sleep(1);
    }
    return !m_bCancelWaits;
}

// Tests reboot before upgrade, as TimeoutFor does, so a list with both gets the task and the time
// limit of a reboot. An upgrade whose method is neither 1 nor 2 has no task; CreateRunnable turns
// the null into INVOKE_NO_TASK.
Runnable* ovCoreFactory::MakeTask(CMSGCmdBlk* block) {
    if (Lists(block, TLV_REBOOT_ACTION))
        return new RebootRun(this, block);
    if (Lists(block, TLV_REBOOT_AFTER_UPGRADE)) {
        switch (block->m_pDevice->GetUpgradeSource()->method) {
        case kUpgradeTftp:
            return new TFTPRun(this, block);
        case kUpgradeFtp:
            return new FTPRun(this, block);
        default:
            return nullptr;
        }
    }
    return new CommonRun(this, block);
}

// On INVOKE_OK the caller gets a task that is neither listed nor dispatched yet. With the other
// results no task is made and *task stays as it was.
int ovCoreFactory::CreateRunnable(DWORD deviceId, CMSGCmdBlk* block, IObserver* observer, Runnable** task) {
    if (!observer)
        return INVOKE_NO_OBSERVER;
    ovDevice* device = block->m_pDevice;
    if (block->m_nCmdIndex == REQ_SET)
        device->ClearErrorText();
    // A reboot waits for the device's current task to stop, even an upgrade, where other blocks
    // are turned away below with INVOKE_TASK_RUNNING.
    if (Lists(block, TLV_REBOOT_ACTION) && !WaitWhileBusy(deviceId))
        return INVOKE_NO_TASK;

    // The kind is copied under the lock and acted on after it is released: waiting with the lock
    // held would block the PushPacket and Unregister calls the running task needs to finish.
    int runningKind = 0;
    {
        std::lock_guard lock(m_taskLock);
        Runnable* running = FindLocked(deviceId);
        // A stopped task that has not unregistered yet no longer takes blocks.
        if (running && !running->IsStopped())
            runningKind = running->GetType();
    }
    if (runningKind == RUN_COMMON) {
        // A second discovery is turned down at once, while a block for an ordinary device waits
        // for the common task ahead of it.
        if (IsOdpMulticastMac(device->GetMac()))
            return INVOKE_DISCOVERY_RUNNING;
        if (!WaitWhileBusy(deviceId))
            return INVOKE_NO_TASK;
    } else if (runningKind != 0) {
        return INVOKE_TASK_RUNNING;
    }

    Runnable* made = runningKind == RUN_COMMON ? new CommonRun(this, block) : MakeTask(block);
    if (!made)
        return INVOKE_NO_TASK;
    made->SetDeviceId(deviceId);
    made->SetTimeout(TimeoutFor(block));
    made->Attach(observer);
    *task = made;
    return INVOKE_OK;
}

bool ovCoreFactory::Execute(Runnable* task) {
    return m_pPool && m_pPool->Dispatch(task);
}

int ovCoreFactory::Send(int kind, const OdpTypeList& types, ovDevice* device) {
    // Read once, so the test and the call use the same pointer. Without an engine the result is
    // -1.
    IEThInterface* engine = m_pEngine;
    return engine ? engine->Execute(kind, types, device) : -1;
}

void ovCoreFactory::AbortAll() {
    std::lock_guard lock(m_taskLock);
    for (const RUNNABLE_ENTRY& entry : m_TaskList) {
        // The observers go before the stop, because a stopped task may finish at any moment and
        // would still hand its block to them.
        entry.task->DetachAll();
        entry.task->Stop();
    }
}

void ovCoreFactory::Abort(DWORD deviceId) {
    std::lock_guard lock(m_taskLock);
    // A stopped entry not yet unregistered may stand ahead of its successor.
    for (const RUNNABLE_ENTRY& entry : m_TaskList)
        if (entry.id == deviceId)
            entry.task->Stop();
}

// An existing entry for the id is no obstacle: the new task may join the list while its stopped
// predecessor has yet to unregister.
bool ovCoreFactory::Register(DWORD deviceId, Runnable* task) {
    std::lock_guard lock(m_taskLock);
    m_TaskList.push_back({deviceId, task});
    return true;
}

// True while a common task runs for any device; IsBroadcastBusy asks about the multicast id alone.
bool ovCoreFactory::IsDiscoveryBusy() {
    std::lock_guard lock(m_taskLock);
    return std::any_of(m_TaskList.begin(), m_TaskList.end(), [](const RUNNABLE_ENTRY& e) {
        return e.task->GetType() == RUN_COMMON && !e.task->IsStopped();
    });
}

bool ovCoreFactory::IsBusy(DWORD deviceId) {
    std::lock_guard lock(m_taskLock);
    return std::any_of(m_TaskList.begin(), m_TaskList.end(), [deviceId](const RUNNABLE_ENTRY& e) {
        return e.id == deviceId && !e.task->IsStopped();
    });
}

bool ovCoreFactory::IsBroadcastBusy() {
    return IsBusy(BroadcastId());
}

// The caller must hold m_taskLock. A running task is preferred over a stopped one wherever it
// stands: with A stopped and B running under one id the result is B, and A is returned only when
// no running one is left.
Runnable* ovCoreFactory::FindLocked(DWORD deviceId) const {
    Runnable* stopped = nullptr;
    for (const RUNNABLE_ENTRY& entry : m_TaskList) {
        if (entry.id != deviceId)
            continue;
        if (!entry.task->IsStopped())
            return entry.task;
        if (!stopped)
            stopped = entry.task;
    }
    return stopped;
}

bool ovCoreFactory::Find(DWORD deviceId, Runnable** task) {
    std::lock_guard lock(m_taskLock);
    *task = FindLocked(deviceId);
    return *task != nullptr;
}

// Removes every entry of the id, a stopped task and its successor alike. The overload with a task
// also matches the pointer, so a finishing task takes off only itself.
bool ovCoreFactory::Unregister(DWORD deviceId) {
    std::lock_guard lock(m_taskLock);
    return std::erase_if(m_TaskList, [deviceId](const RUNNABLE_ENTRY& e) { return e.id == deviceId; }) > 0;
}

bool ovCoreFactory::Unregister(DWORD deviceId, Runnable* task) {
    {
        std::lock_guard lock(m_taskLock);
        auto it = std::find_if(m_TaskList.begin(), m_TaskList.end(),
                               [&](const RUNNABLE_ENTRY& e) { return e.id == deviceId && e.task == task; });
        if (it == m_TaskList.end())
            return false;
        m_TaskList.erase(it);
    }
    m_liveChanged.notify_all();
    return true;
}

// The requesting thread can be held up in WaitWhileBusy or in the pool's Dispatch, so both waits
// have to be released.
void ovCoreFactory::CancelWaits() {
    m_bCancelWaits = true;
    if (m_pPool)
        m_pPool->CancelWaits();
}

// The push stays under the lock, so the task can't unregister, and then be deleted, while it takes
// the packet. A stopped task still listed gives Refused and not NoTask, since its queue is
// aborted.
ovCoreFactory::PushResult ovCoreFactory::PushPacket(DWORD deviceId, ovPacket* packet) {
    std::lock_guard lock(m_taskLock);
    Runnable* task = FindLocked(deviceId);
    if (!task)
        return PushResult::NoTask;
    return task->PushPacket(packet) ? PushResult::Queued : PushResult::Refused;
}

void ovCoreFactory::NotifyHeard(DWORD deviceId, DWORD tick) {
    std::lock_guard lock(m_taskLock);
    for (const RUNNABLE_ENTRY& entry : m_TaskList) {
        // static_cast checks nothing at run time, so the type number alone vouches for the class.
        // A new kind derived from RebootRun must be added to this test to receive heard times.
        const int kind = entry.task->GetType();
        if (entry.id == deviceId && (kind == RUN_REBOOT || kind == RUN_TFTP || kind == RUN_FTP))
            static_cast<RebootRun*>(entry.task)->SetHeardTime(tick);
    }
}

bool ovCoreFactory::AddDevice(ovDevice* device) {
    return m_DeviceList.Append(device);
}

ovDevice* ovCoreFactory::FindDeviceByMac(const BYTE mac[6]) {
    const int n = m_DeviceList.GetCount();
    for (int i = 0; i < n; ++i) {
        ovDevice* device = m_DeviceList.GetAt(i);
        if (std::equal(mac, mac + 6, device->GetMac()))
            return device;
    }
    return nullptr;
}

ovDevice* ovCoreFactory::FindDeviceByAddr(const BYTE addr[6]) {
    const int n = m_DeviceList.GetCount();
    for (int i = 0; i < n; ++i) {
        ovDevice* device = m_DeviceList.GetAt(i);
        // Held in a local so that begin and end belong to the same array.
        const ovDevice::Mac dest = device->GetDestAddr();
        if (std::equal(dest.begin(), dest.end(), addr))
            return device;
    }
    return nullptr;
}

// Gives the tick count if it isn't in use, otherwise one more than the larger of the tick and the
// last added id: with tick 1000 taken, a last id of 1003 gives 1004 and a last id of 900 gives
// 1001. The list can't be empty at back(), as the tick was just found in it. The id isn't recorded
// here; AddTransId does that.
DWORD ovCoreFactory::NewTransId() {
    std::lock_guard lock(m_transLock);
    const DWORD t = GetTickCount();
    if (std::find(m_TransIds.begin(), m_TransIds.end(), t) == m_TransIds.end())
        return t;
    const DWORD last = m_TransIds.back();
    return t > last ? t + 1 : last + 1;
}

bool ovCoreFactory::AddTransId(DWORD id) {
    std::lock_guard lock(m_transLock);
    m_TransIds.push_back(id);
    return true;
}

bool ovCoreFactory::HasTransId(DWORD id) {
    std::lock_guard lock(m_transLock);
    return std::find(m_TransIds.begin(), m_TransIds.end(), id) != m_TransIds.end();
}

// Takes off one occurrence. AddTransId doesn't look for duplicates, so an id added twice must be
// removed twice.
bool ovCoreFactory::RemoveTransId(DWORD id) {
    std::lock_guard lock(m_transLock);
    auto it = std::find(m_TransIds.begin(), m_TransIds.end(), id);
    if (it == m_TransIds.end())
        return false;
    m_TransIds.erase(it);
    return true;
}

void ovCoreFactory::TaskCreated() {
    std::lock_guard lock(m_liveLock);
    ++m_nLiveTasks;
}

void ovCoreFactory::TaskDeleted() {
    {
        std::lock_guard lock(m_liveLock);
        --m_nLiveTasks;
    }
    m_liveChanged.notify_all();
}

// Call it once the controller has stopped, as StopCore does. A task created after AbortAll is
// counted but not told to stop, and the wait would then last until it ends by itself.
void ovCoreFactory::StopAllAndWait() {
    AbortAll();
    std::unique_lock lock(m_liveLock);
    // Every task has unregistered, freed its transaction id, handed its block back and been
    // deleted by its worker once the count is 0.
    while (m_nLiveTasks > 0)
        m_liveChanged.wait_for(lock, std::chrono::milliseconds(500));
}
