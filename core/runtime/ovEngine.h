#pragma once
// The core's link to the wire: sends requests through the four command objects and reads the
// selected adapter on one receive thread; 25 dispatcher threads route each received packet to
// the task registered for its sender, or to the running scan.
#include "core/runtime/IEThInterface.h"
#include "core/runtime/IICommand.h"
#include "core/runtime/ovQueue.h"
#include "platform/win32/Win32Thread.h"
#include "platform/win32/WinTypes.h"

#include <memory>
#include <vector>

class ovPacket;

// Where the dispatchers hand packets: the core factory's task registry (or a test's).
class IPacketRouter {
public:
    enum class Result { NoTask, Queued, Refused };
    virtual ~IPacketRouter() = default;
    // Queued: the task took the packet. Refused: a task was found but did not take it.
    virtual Result PushPacket(DWORD deviceId, ovPacket* packet) = 0;
};

class ovEngine;

struct DispatcherInfo {
    ovEngine* pEngine = nullptr;
    std::unique_ptr<Win32Thread> thread;
};

class ovEngine : public IEThInterface {
public:
    static constexpr int kDispatcherCount = 25;
    // The bytes a dispatcher reads of a PDU: version, code and the sender's address.
    static constexpr DWORD kRoutedHeaderSize = 10;

    static ovEngine* GetInstance();
    static void ReleaseInstance();

    // Starts the threads. router null: the core factory.
    explicit ovEngine(IPacketRouter* router = nullptr);
    int Execute(int kind, const OdpTypeList& types, ovDevice* device) override;
    ~ovEngine() override;
    ovEngine(const ovEngine&) = delete;
    ovEngine& operator=(const ovEngine&) = delete;
    virtual void Init();
    virtual void Stop();
    virtual void DeInit();

    ovPacket* PopPacket();
    ovPacket* ReadPacket();
    DWORD GetBroadcastId() const { return m_dwBroadcastId; }

private:
    static std::unique_ptr<IICommand> CreateCommand(int index);
    void InitDispatcher();
    void DeInitDispatcher();
    unsigned ThreadProc();
    unsigned DispatcherProc();
    void Dispatch(IPacketRouter& router, ovPacket* packet) const;

    std::unique_ptr<Win32Thread> m_pReceiveThread;
    DWORD m_dwBroadcastId = 0;
    ovQueue<ovPacket*> m_Queue;
    std::vector<std::unique_ptr<IICommand>> m_Commands;
    std::vector<std::unique_ptr<DispatcherInfo>> m_Dispatchers;
    IPacketRouter* m_pRouter;
};
