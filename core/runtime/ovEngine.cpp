/*
 * Moves ODP frames from the selected adapter to the tasks that wait for them. The receive thread
 * reads and filters frames and pushes them on a queue; dispatcher threads pop them, hash the PDU's
 * sender address into a device id and offer the packet to that device's task or to the broadcast
 * task. A packet has one owner at a time, and the step that cannot pass it on deletes it.
 * Construction starts the threads; stopping ends the receiver first, then aborts the queue and
 * joins the dispatchers. Requests skip the queue and run on the caller's thread.
 */
#include "core/runtime/ovEngine.h"

#include "core/protocol/odp_frame.h"
#include "core/protocol/ovPacket.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovDiscovery.h"
#include "core/runtime/ovEnv.h"
#include "core/runtime/ovMessages.h"
#include "core/runtime/ovTypedCommand.h"
#include "platform/win32/ThreadMessageQueue.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Larger than the 1514-byte snap length the adapters are opened with, so the clamp in ReadPacket
// does not cut a frame captured there.
constexpr DWORD kPacketCapacity = 2048;
// Must match the cases in CreateCommand: a higher count would store null commands, which Execute
// would call.
constexpr int kRequestKinds = 4;

std::mutex g_instanceLock;
ovEngine* g_instance = nullptr;

// The passes of the receive and dispatch loops: 1 ms of real time, so that none spins.
void PassPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The core factory's registry as the dispatchers use it.
class CoreFactoryRouter : public IPacketRouter {
public:
    explicit CoreFactoryRouter(ovCoreFactory* factory) : m_factory(factory) {}
    Result PushPacket(DWORD deviceId, ovPacket* packet) override {
        // The factory is null when the engine was given its own router; this object is then built
        // but not used.
        if (!m_factory) return Result::NoTask;
        switch (m_factory->PushPacket(deviceId, packet)) {
        case ovCoreFactory::PushResult::Queued: return Result::Queued;
        case ovCoreFactory::PushResult::Refused: return Result::Refused;
        default: return Result::NoTask;
        }
    }

private:
    ovCoreFactory* m_factory;
};

// A sender that can be a device: not a group address (the multicast bit, broadcast included),
// not all zeros and not the adapter's own address.
bool IsStationAddress(const BYTE* mac, const BYTE own[6]) {
    static constexpr BYTE kZero[6] = {};
    // The lowest bit of the first byte marks a group address: 0x01 and 0xFF have it set, 0x00 and
    // 0x02 do not.
    return (mac[0] & 1) == 0 && std::memcmp(mac, kZero, 6) != 0 && std::memcmp(mac, own, 6) != 0;
}

// The frame's Ethernet source and, when the PDU carries one, its sender address.
const BYTE* BadSender(const ovPacket& packet, const BYTE own[6]) {
    const BYTE* source = packet.GetEthHeader()->source;
    if (!IsStationAddress(source, own)) return source;
    // A shorter PDU is judged by its Ethernet source alone; Dispatch deletes it before reading any
    // field.
    if (packet.GetPayloadLength() >= ovEngine::kRoutedHeaderSize) {
        const BYTE* sender = packet.GetPayload() + 4;
        if (!IsStationAddress(sender, own)) return sender;
    }
    return nullptr;
}

} // namespace

ovEngine* ovEngine::GetInstance() {
    std::lock_guard lock(g_instanceLock);
    if (!g_instance) g_instance = new ovEngine();
    return g_instance;
}

void ovEngine::ReleaseInstance() {
    ovEngine* engine;
    {
        // Only the pointer swap is locked; the delete joins threads and so runs outside the lock.
        std::lock_guard lock(g_instanceLock);
        engine = g_instance;
        g_instance = nullptr;
    }
    delete engine;
}

ovEngine::ovEngine(IPacketRouter* router) : m_pRouter(router) { Init(); }

ovEngine::~ovEngine() {
    // Never leave threads running on a destroyed engine.
    if (!m_Dispatchers.empty()) Stop();
    DeInit();
}

int ovEngine::Execute(int kind, const OdpTypeList& types, ovDevice* device) {
    // After DeInit the command list is empty, so each kind gives -1.
    if (kind < 0 || kind >= static_cast<int>(m_Commands.size())) return -1;
    return m_Commands[static_cast<size_t>(kind)]->Execute(types, device);
}

void ovEngine::Init() {
    // The commands and the broadcast id are set before any thread starts, because the dispatchers
    // read the id without a lock.
    m_dwBroadcastId = HashMac(g_OdpMulticastMac.Bytes());
    m_Commands.clear();
    for (int i = 0; i < kRequestKinds; ++i) m_Commands.push_back(CreateCommand(i));
    m_Dispatchers.clear();
    InitDispatcher();
    m_pReceiveThread = Win32Thread::Start([this] { return ThreadProc(); });
}

std::unique_ptr<IICommand> ovEngine::CreateCommand(int index) {
    switch (index) {
    case 0: return std::make_unique<ovDiscovery>();
    case 1: return std::make_unique<ovQuery>();
    case 2: return std::make_unique<ovGet>();
    case 3: return std::make_unique<ovSet>();
    default: return nullptr;
    }
}

void ovEngine::InitDispatcher() {
    for (int i = 0; i < kDispatcherCount; ++i) {
        auto info = std::make_unique<DispatcherInfo>();
        info->pEngine = this;
        info->thread = Win32Thread::Start([this] { return DispatcherProc(); });
        m_Dispatchers.push_back(std::move(info));
    }
}

void ovEngine::Stop() {
    if (m_pReceiveThread) {
        // Posted before the read is broken off, so the pass after that read finds the message and
        // does not start another read.
        PostThreadMessage(m_pReceiveThread->Id(), WM_STOP_RECEIVE, 0, 0);
        // A read waiting on the adapter returns at once (-2), not after its time-out.
        ovEnv* env = AppEnv();
        if (__IFINFO__* adapter = env ? env->GetCurrentAdapter() : nullptr) adapter->BreakLoop();
        m_pReceiveThread->Join(INFINITE);
    }
    DeInitDispatcher();
}

void ovEngine::DeInitDispatcher() {
    // The receiver has been joined by now, so it pushes nothing more. The abort makes PopPacket
    // return null, which ends each dispatcher loop and lets the joins finish.
    m_Queue.Abort();
    TulLog(2, L"DeInitDispatcher m_Queue Aborted");
    for (auto& info : m_Dispatchers)
        if (info->thread) info->thread->Join(INFINITE);
    m_Dispatchers.clear();
}

void ovEngine::DeInit() {
    m_pReceiveThread.reset();
    m_Commands.clear();
}

ovPacket* ovEngine::PopPacket() {
    // Null is the dispatchers' signal to end, so a null packet must not be queued; ThreadProc
    // pushes only what ReadPacket really returned.
    if (m_Queue.IsAborted()) return nullptr;
    return m_Queue.Pop(INFINITE);
}

unsigned ovEngine::ThreadProc() {
    TulLog(2, L"start ThreadProc thread to receive packet");
    for (;;) {
        MSG msg;
        if (PeekThreadMessage(&msg) && msg.message == WM_STOP_RECEIVE) break;
        PassPause();
        if (ovPacket* packet = ReadPacket())
            if (!m_Queue.Push(packet)) delete packet;
    }
    TulLog(2, L"stop ThreadProc thread");
    return 0;
}

ovPacket* ovEngine::ReadPacket() {
    ovEnv* env = AppEnv();
    __IFINFO__* adapter = env ? env->GetCurrentAdapter() : nullptr;
    pcap_t* handle = adapter ? adapter->GetHandle() : nullptr;
    if (!handle) return nullptr;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int rc = pcap_next_ex(handle, &header, &data);
    if (rc == PCAP_ERROR) {
        // Only the reader closes a handle, so it is closed (and reported) once.
        TulLog(0, L"network adapter desc : %s, IP address : %s disconnected.", adapter->m_strDescription,
               adapter->m_strIPAddress);
        if (adapter->CloseFailed(handle)) PostMessage(AppMainWnd(), WM_ADAPTER_LOST, 0, 0);
        return nullptr;
    }
    if (rc != 1 || !header || !data) return nullptr; // 0 time-out, -2 stopped by BreakLoop
    auto* packet = new ovPacket(kPacketCapacity);
    // Append is tested first, so the frame type is looked at only when the bytes were stored.
    if (!packet->Append(data, std::min<DWORD>(header->caplen, kPacketCapacity)) || !packet->IsOdpFrame()) {
        delete packet;
        return nullptr;
    }
    if (const BYTE* bad = BadSender(*packet, adapter->m_abMac)) {
        TulLog(3, L"frame from [%02X-%02X-%02X-%02X-%02X-%02X] dropped: not a station address", bad[0], bad[1],
               bad[2], bad[3], bad[4], bad[5]);
        delete packet;
        return nullptr;
    }
    return packet;
}

unsigned ovEngine::DispatcherProc() {
    CoreFactoryRouter factoryRouter(m_pRouter ? nullptr : ovCoreFactory::GetInstance());
    IPacketRouter& router = m_pRouter ? *m_pRouter : factoryRouter;
    while (ovPacket* packet = PopPacket()) {
        Dispatch(router, packet);
        PassPause();
    }
    return 0;
}

void ovEngine::Dispatch(IPacketRouter& router, ovPacket* packet) const {
    // Nothing is read of a PDU too short to carry its code and sender.
    if (packet->GetPayloadLength() < kRoutedHeaderSize) {
        delete packet;
        return;
    }
    const std::uint8_t* pdu = packet->GetPayload();
    // The code is big-endian: bytes 0x01 0x02 at offsets 2 and 3 read as 0x0102. The sender
    // address follows at offsets 4 to 9.
    const std::uint16_t code = odp_get_be16(pdu + 2);
    const DWORD sender = HashMac(pdu + 4);
    // Discovery traffic goes straight to the broadcast task, even when the sender has a task of
    // its own. So does a sender whose hash is 0.
    if (code != ODP_DISCOVERY_REQUEST && code != ODP_DISCOVERY_RESPONSE && sender != 0) {
        switch (router.PushPacket(sender, packet)) {
        case IPacketRouter::Result::Queued: return;
        // A refusal is final: the packet is not offered to the broadcast task as well.
        case IPacketRouter::Result::Refused: delete packet; return;
        case IPacketRouter::Result::NoTask: break;
        }
    }
    // Reached for discovery codes, a zero id or a sender without a task; if no broadcast task
    // takes the packet, it ends here.
    if (router.PushPacket(m_dwBroadcastId, packet) != IPacketRouter::Result::Queued) delete packet;
}
