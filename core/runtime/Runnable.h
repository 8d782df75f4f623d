#pragma once
// A device task: the receiving half of one exchange. The dispatchers push the device's packets
// into its queue; Run parses them and hands the block back to its observers when it is done.
#include "core/protocol/odp_tlv.h"
#include "core/runtime/ISubject.h"
#include "core/runtime/ovQueue.h"
#include "platform/win32/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CMSGCmdBlk;
class ovCoreFactory;
class ovDevice;
class ovPacket;

inline constexpr int RUN_COMMON = 1;
inline constexpr int RUN_REBOOT = 2;
inline constexpr int RUN_TFTP = 3;
inline constexpr int RUN_FTP = 4;

class Runnable : public ISubject {
  public:
    Runnable(ovCoreFactory* factory, CMSGCmdBlk* block);
    void Attach(IObserver* observer) override;
    void Detach(IObserver* observer) override;
    void Notify(void* arg) override;
    virtual ~Runnable();
    virtual void Run() {}

    void DetachAll();
    void Stop() { m_Queue.Abort(); }
    bool IsStopped() const { return m_Queue.IsAborted(); }
    void StopAfterRun() { Stop(); }
    void CheckDeadline(DWORD elapsedMs);
    bool PushPacket(ovPacket* packet) { return m_Queue.Push(packet); }

    void SetTimeout(DWORD ms) { m_dwTimeout = ms; }
    DWORD GetTimeout() const { return m_dwTimeout; }
    void SetCmdBlk(CMSGCmdBlk* block) { m_pBlock = block; }
    CMSGCmdBlk* GetCmdBlk() const { return m_pBlock; }
    int GetType() const { return m_nType; }
    void SetType(int kind) { m_nType = kind; }
    // Unique per task for the life of the process; progress copies carry it.
    std::uint64_t GetSerial() const { return m_uSerial; }
    void SetDeviceId(DWORD id) { m_dwDeviceId = id; }
    DWORD GetDeviceId() const { return m_dwDeviceId; }

  protected:
    // The PDU code of a received packet (0 for a packet too short to carry one) and its sender.
    static WORD PduCode(ovPacket* packet);
    static bool PduSender(ovPacket* packet, BYTE sender[6]);

    // Parses the PDU with the device's ODP context; 255 without a context.
    static int Parse(ovDevice* device, ovPacket* packet);
    static DWORD SlotLength(ovDevice* device, odp_type_t type);

    ovDevice* Device() const;
    ovCoreFactory* Factory() const { return m_pFactory; }
    ovPacket* PopPacket(DWORD timeoutMs) { return m_Queue.Pop(timeoutMs); }
    // Reports progress with a copy of the block; the task keeps its own.
    void NotifyProgress();
    // Hands a block (not the task's own) to the observers, or deletes it when there are none.
    void HandOver(CMSGCmdBlk* block);
    // The common end: unregister, free the transaction id, final step, hand the block back.
    void Finish(UINT finalState);

    std::atomic<DWORD> m_dwStartTick{0};

  private:
    mutable std::mutex m_observersLock;
    std::vector<IObserver*> m_observers;
    std::atomic<int> m_nType{0};
    ovQueue<ovPacket*> m_Queue;
    std::atomic<DWORD> m_dwTimeout{0};
    CMSGCmdBlk* m_pBlock = nullptr;
    ovCoreFactory* m_pFactory = nullptr;
    std::uint64_t m_uSerial = 0;
    DWORD m_dwDeviceId = 0;
};
