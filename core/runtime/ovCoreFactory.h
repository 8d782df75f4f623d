#pragma once
// Owns the core's runtime state: the device records, the registry of running tasks, the
// outstanding transaction ids and the thread pool that runs the tasks.
#include "core/device/IDeviceDirectory.h"
#include "core/device/ITaskRegistry.h"
#include "core/device/ITransIdRegistry.h"
#include "core/runtime/IRunnableFactory.h"
#include "core/runtime/ovDeviceList.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IEThInterface;
class ThreadPool;
class ovPacket;

struct RUNNABLE_ENTRY {
    DWORD id;
    Runnable* task;
};

// Task time-outs (ms).
inline constexpr DWORD TIMEOUT_REBOOT = 600000;
inline constexpr DWORD TIMEOUT_UPGRADE = 900000;
inline constexpr DWORD TIMEOUT_RESET = 180000;
inline constexpr DWORD TIMEOUT_SET = 60000;
inline constexpr DWORD TIMEOUT_DEFAULT = 5000;

// TLV types that choose the task.
inline constexpr odp_type_t TLV_REBOOT_ACTION = 26;
inline constexpr odp_type_t TLV_REBOOT_AFTER_UPGRADE = 32;
inline constexpr odp_type_t TLV_RESET_DEFAULT = 36;

class ovCoreFactory : public IRunnableFactory,
                      public IDeviceDirectory,
                      public ITransIdRegistry,
                      public ITaskRegistry {
  public:
    static constexpr DWORD kPoolSize = 254;
    enum class PushResult { NoTask, Queued, Refused };

    static ovCoreFactory* GetInstance();
    static void ReleaseInstance();

    explicit ovCoreFactory(DWORD poolSize = kPoolSize);
    ~ovCoreFactory() override;
    ovCoreFactory(const ovCoreFactory&) = delete;
    ovCoreFactory& operator=(const ovCoreFactory&) = delete;

    void SetEngine(IEThInterface* engine) { m_pEngine = engine; }

    // IRunnableFactory
    int CreateRunnable(DWORD deviceId, CMSGCmdBlk* block, IObserver* observer, Runnable** task) override;
    bool Execute(Runnable* task) override;
    int Send(int kind, const OdpTypeList& types, ovDevice* device) override;
    void AbortAll() override;
    void Abort(DWORD deviceId) override;
    bool Register(DWORD deviceId, Runnable* task) override;
    bool IsDiscoveryBusy() override;
    bool IsBusy(DWORD deviceId) override;
    bool IsBroadcastBusy() override;
    bool Find(DWORD deviceId, Runnable** task) override;
    bool Unregister(DWORD deviceId) override;
    bool Unregister(DWORD deviceId, Runnable* task) override;
    void CancelWaits() override;

    // The dispatch path: hands the packet to the device's task under the registry lock.
    PushResult PushPacket(DWORD deviceId, ovPacket* packet);
    static DWORD BroadcastId();

    // Device list.
    bool AddDevice(ovDevice* device);
    ovDevice* FindDeviceByMac(const BYTE mac[6]) override;
    ovDevice* FindDeviceByAddr(const BYTE addr[6]) override;
    int GetDeviceCount() const { return m_DeviceList.GetCount(); }
    const ovDeviceList& GetDeviceList() const { return m_DeviceList; }
    void DeleteAllDevices() { m_DeviceList.DeleteAll(); }

    // Transaction ids.
    DWORD NewTransId() override;
    bool AddTransId(DWORD id) override;
    bool HasTransId(DWORD id) override;
    bool RemoveTransId(DWORD id);

    // ITaskRegistry: the System MAC handler tells a running reboot or upgrade task.
    void NotifyHeard(DWORD deviceId, DWORD tick) override;

    // Stops every task and returns once all of them have ended and been deleted.
    void StopAllAndWait();

    // Task bookkeeping (Runnable's constructor and destructor).
    void TaskCreated();
    void TaskDeleted();

  private:
    // First entry of the id, a running task preferred over a stopped one. Lock held.
    Runnable* FindLocked(DWORD deviceId) const;
    Runnable* MakeTask(CMSGCmdBlk* block);
    // Sleeps while a task of the device runs; false when the waits were cancelled.
    bool WaitWhileBusy(DWORD deviceId);
    static DWORD TimeoutFor(const CMSGCmdBlk* block);

    mutable std::mutex m_taskLock;
    std::vector<RUNNABLE_ENTRY> m_TaskList;
    ovDeviceList m_DeviceList;
    std::mutex m_transLock;
    std::vector<DWORD> m_TransIds;
    std::unique_ptr<ThreadPool> m_pPool;
    std::atomic<IEThInterface*> m_pEngine{nullptr};
    std::atomic<bool> m_bCancelWaits{false};
    std::mutex m_liveLock;
    std::condition_variable m_liveChanged;
    int m_nLiveTasks = 0;
};
