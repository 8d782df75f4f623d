/*
 * Drives the real controller and factory with a made-up device in one process. A queued block
 * leads to FakeEngine, which builds a request from the device record; the frame reaches
 * ScriptedWire, the script answers it, and Deliver pushes the built reply frames into the
 * factory's task queues. Finished blocks end up in RecordingWindow, where tests pick them up with
 * TakeBlock. All timing hangs on a tick source that SetUp installs and Advance shifts, so the core
 * must be stopped before that source, the window and the wire are taken away.
 */
#include "PipelineFixture.h"

#include "core/device/DeviceCredentials.h"
#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/protocol/odp_auth.h"
#include "core/protocol/odp_frame.h"
#include "core/protocol/odp_requester.h"
#include "core/protocol/ovPacket.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "core/base/ovSiteConfig.h"
#include "tests/fixtures/site/SiteFile.h"
#include "platform/win32/TickClock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {
const Mac kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// Replies can be built on the sending thread and on the test thread, so each signs with its own
// copy; ReplyKey has no parameter through which the key could be handed in.
thread_local std::string t_replyKey;

int ReplyKey(const std::uint8_t*, std::uint32_t* length, std::uint8_t* key) {
    *length = static_cast<std::uint32_t>(t_replyKey.size());
    std::copy(t_replyKey.begin(), t_replyKey.end(), key);
    return 0;
}

// Relies on the reply message ids lying without a gap between WM_POLLER and WM_SN; only for these
// is lParam treated as an owned block.
bool IsReply(UINT msg) {
    return msg >= WM_POLLER && msg <= WM_SN;
}

std::uint64_t RealMillis() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}
} // namespace

// TakeBlock erases what it hands out, so nothing deleted here still belongs to a test.
RecordingWindow::~RecordingWindow() {
    for (const Message& m : m_messages)
        if (IsReply(m.msg))
            delete reinterpret_cast<CMSGCmdBlk*>(m.lParam);
}

// True hands the block to the window; false leaves it with the caller, and nothing is recorded.
bool RecordingWindow::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (m_refuse)
        return false;
    std::lock_guard lock(m_lock);
    m_messages.push_back({msg, wParam, lParam});
    m_posted.notify_all();
    return true;
}

CMSGCmdBlk* RecordingWindow::TakeBlock(UINT msg, const std::function<bool(const CMSGCmdBlk*)>& pred,
                                       int waitMs) {
    std::unique_lock lock(m_lock);
    CMSGCmdBlk* found = nullptr;
    // The predicate runs with the lock held and once before any waiting, so a block posted earlier
    // is found at once. Finding and erasing are one step, which keeps two callers from getting the
    // same block.
    m_posted.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
            auto* block = reinterpret_cast<CMSGCmdBlk*>(it->lParam);
            // The message is compared first, so pred does not see the lParam of a different
            // message.
            if (it->msg == msg && (!pred || pred(block))) {
                found = block;
                m_messages.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

int RecordingWindow::CountBlocks(UINT msg) {
    std::lock_guard lock(m_lock);
    int n = 0;
    for (const Message& m : m_messages)
        n += m.msg == msg;
    return n;
}

// The terminating zero is part of the value: "AP-9" becomes 5 bytes.
std::vector<BYTE> Text(const char* text) {
    std::vector<BYTE> bytes(text, text + std::char_traits<char>::length(text));
    bytes.push_back(0);
    return bytes;
}

// High byte first: 0x1234 becomes 0x12, 0x34.
std::vector<BYTE> U16(WORD v) {
    return {static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
}

// The signature covers the whole PDU, so it is computed last, after the TLVs and the end marker
// and while the authentication field is still zero.
std::vector<BYTE> BuildReplyFrame(const OdpReply& reply) {
    const bool sourceGiven = reply.frameSource != Mac{};
    const Mac& source = sourceGiven ? reply.frameSource : reply.sender;
    // Header bytes behind the two addresses keep this fill value.
    std::vector<BYTE> frame(ODP_ETH_HEADER_SIZE, 0xC1);
    std::memcpy(frame.data(), kPcMac.data(), 6);
    std::memcpy(frame.data() + 6, source.data(), 6);
    std::vector<BYTE> pdu(ODP_HEADER_SIZE, 0);
    odp_put_be16(&pdu[ODP_OFF_VERSION], ODP_VERSION);
    odp_put_be16(&pdu[ODP_OFF_CODE], reply.code);
    std::memcpy(pdu.data() + ODP_OFF_MY_ADDRESS, reply.sender.data(), 6);
    odp_put_be32(&pdu[ODP_OFF_TRANS_ID], reply.transId);
    for (const auto& [type, value] : reply.tlvs) {
        pdu.push_back(type);
        // The length field is one byte, so a value can hold at most 255 bytes.
        pdu.push_back(static_cast<BYTE>(value.size()));
        pdu.insert(pdu.end(), value.begin(), value.end());
    }
    pdu.push_back(0);
    pdu.push_back(0);
    t_replyKey = reply.key;
    // With no key given, get_key looks the key up now, so the moment of building decides which
    // credential signs the reply.
    if (reply.code & ODP_CODE_AUTH)
        odp_compute_auth(reply.key.empty() ? get_key : ReplyKey, reply.sender.data(), pdu.data(),
                         static_cast<std::uint32_t>(pdu.size()), &pdu[ODP_OFF_AUTH]);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

bool ScriptedWire::GetOwnMac(BYTE mac[6]) {
    std::copy(kPcMac.begin(), kPcMac.end(), mac);
    return true;
}

// Runs on the thread that sends. The script is copied under the lock but called outside it, so
// building and delivering replies does not block SetScript or Requests.
bool ScriptedWire::SendFrame(const BYTE* frame, DWORD length) {
    ++m_nSent;
    OdpRequest request;
    std::copy(frame, frame + 6, request.dest.begin());
    const BYTE* pdu = frame + ODP_ETH_HEADER_SIZE;
    const DWORD pduLength = length - ODP_ETH_HEADER_SIZE;
    request.code = odp_get_be16(pdu + ODP_OFF_CODE);
    request.transId = odp_get_be32(pdu + ODP_OFF_TRANS_ID);
    // Steps over type, length and value until type 0 or the end; a query for 4 and 5 with empty
    // values has its types at offsets 0 and 2 behind the header.
    for (DWORD at = ODP_HEADER_SIZE; at + 1 < pduLength && pdu[at] != 0; at += 2 + pdu[at + 1])
        request.types.push_back(pdu[at]);
    Script script;
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(request);
        script = m_script;
    }
    if (!script)
        return true;
    for (OdpReply reply : script(request)) {
        // Zero stands for "same transaction as the request".
        if (reply.transId == 0)
            reply.transId = request.transId;
        // Kept as an unsigned reply, because signing belongs to the later flush.
        if (m_bDeferred) {
            std::lock_guard lock(m_lock);
            m_deferred.push_back(reply);
        } else {
            Deliver(BuildReplyFrame(reply));
        }
    }
    return true;
}

void ScriptedWire::FlushDeferred(ovDevice* device) {
    std::vector<OdpReply> replies;
    // Gives up after 20000 sleeps of 1 ms, about 20 seconds; then nothing is delivered.
    for (int i = 0; i < 20000 && replies.empty(); ++i) {
        {
            std::lock_guard lock(m_lock);
            replies.swap(m_deferred);
        }
        if (replies.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The request thread is done with the record once it lets go of the context.
    std::lock_guard context(device->GetOdpCtx()->lock);
    for (const OdpReply& reply : replies)
        Deliver(BuildReplyFrame(reply));
}

void ScriptedWire::SetScript(Script script) {
    std::lock_guard lock(m_lock);
    m_script = std::move(script);
}

std::vector<OdpRequest> ScriptedWire::Requests() {
    std::lock_guard lock(m_lock);
    return m_requests;
}

// The packet belongs to the factory only when it was queued; in the other outcomes it is deleted
// here. The id comes from the sender address in the PDU, not from the Ethernet source, so a
// relayed reply still finds its device's task.
void ScriptedWire::Deliver(const std::vector<BYTE>& bytes) {
    auto* packet = new ovPacket(2048);
    packet->Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const BYTE* pdu = packet->GetPayload();
    const WORD code = odp_get_be16(pdu + ODP_OFF_CODE);
    const DWORD id = HashMac(pdu + ODP_OFF_MY_ADDRESS);
    if (code != ODP_DISCOVERY_REQUEST && code != ODP_DISCOVERY_RESPONSE && id != 0) {
        switch (m_pFactory->PushPacket(id, packet)) {
        case ovCoreFactory::PushResult::Queued:
            return;
        case ovCoreFactory::PushResult::Refused:
            delete packet;
            return;
        // No task for this device: the broadcast task gets the next chance.
        case ovCoreFactory::PushResult::NoTask:
            break;
        }
    }
    if (m_pFactory->PushPacket(ovCoreFactory::BroadcastId(), packet) != ovCoreFactory::PushResult::Queued)
        delete packet;
}

// The delay comes after the frame has left, so a reply can already be queued while the request
// thread is still in here.
int FakeEngine::Execute(int kind, const OdpTypeList& types, ovDevice* device) {
    const int result = Build(kind, types, device);
    if (m_nSendDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_nSendDelayMs));
    return result;
}

// The script may answer inside the send call, so received flags and command state are reset before
// it; doing so afterwards would wipe out the answer.
int FakeEngine::Build(int kind, const OdpTypeList& types, ovDevice* device) {
    if (!device)
        return -1;
    odp_ctx_t* context = device->GetOdpCtx();
    const ovDevice::Mac dest = device->GetDestAddr();
    // Discovery carries no type list and must be handled before the check for an empty one.
    if (kind == REQ_DISCOVERY) {
        device->ClearAllReceived();
        return context ? odp_discovery_request(context, dest.data()) : -1;
    }
    if (kind < REQ_QUERY || kind > REQ_SET || types.empty())
        return -1;
    if (kind != REQ_QUERY)
        device->SetCmdState(CMDSTATE_PENDING);
    BYTE list[ODP_TLV_COUNT];
    std::uint32_t n = 0;
    for (odp_type_t type : types) {
        // Type 0 would end the list early. Types before the refused one have already had their
        // flags cleared.
        if (type < 2)
            return -1;
        device->ClearReceived(type);
        if (n < ODP_TLV_COUNT)
            list[n++] = static_cast<BYTE>(type);
    }
    if (!context)
        return -1;
    if (kind == REQ_QUERY)
        return odp_query_request(context, dest.data(), list, n);
    if (kind == REQ_GET)
        return odp_get_request(context, dest.data(), list, n);
    return odp_set_request(context, dest.data(), list, n);
}

void PipelineTest::SetUp() {
    char path[] = "/tmp/tul-pipeline-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    m_configPath = path;
    testsite::Write(m_configPath, "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                                  "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                                  "TokenConstant=T-TOK\nFactoryPassword=8047\n");
    setenv("TUL_CONFIG", m_configPath.c_str(), 1);
    ovSiteConfig::Reload();
    ASSERT_TRUE(g_OdpMulticastMac.Reload());
    const std::uint64_t base = RealMillis();
    // Starts at 1000000 and runs with real time plus the skew: 50 ms after SetUp and one
    // Advance(20000) it reads 1020050.
    tick::SetSource([this, base] { return 1000000 + RealMillis() - base + m_skew.load(); });
    m_app.SetMainWnd(&m_window);
    m_pFactory = new ovCoreFactory(kPoolSize);
    m_pWire = std::make_unique<ScriptedWire>(m_pFactory);
    // Sink and engine are in place before the controller starts, so its threads find both.
    ovDeviceServices::SetFrameSink(m_pWire.get());
    m_pFactory->SetEngine(&m_engine);
    m_pController = new ovController;
    m_pController->SetFactory(m_pFactory);
    m_pController->Start();
    m_app.SetCore(m_pController, m_pFactory, &m_engine);
}

// Does nothing on a second call, so a test may stop the core itself and TearDown can still call
// this.
void PipelineTest::StopCore() {
    if (!m_pController)
        return;
    // The controller halts first so that it starts no more tasks while the factory waits for the
    // running ones.
    m_pController->Halt();
    m_pFactory->StopAllAndWait();
    m_app.SetCore(nullptr, nullptr, nullptr);
    delete m_pController;
    delete m_pFactory;
    m_pController = nullptr;
    m_pFactory = nullptr;
}

void PipelineTest::TearDown() {
    StopCore();
    ovDeviceServices::SetFrameSink(nullptr);
    m_app.SetMainWnd(nullptr);
    tick::ResetSource();
    unsetenv("TUL_CONFIG");
    std::remove(m_configPath.c_str());
}

ovDevice* PipelineTest::AddDevice(const Mac& mac) {
    auto* device = new ovDevice(mac.data(), mac.data());
    EXPECT_TRUE(m_pFactory->AddDevice(device));
    return device;
}

// Its address is the configured multicast group, which makes it the target of a scan.
ovDevice* PipelineTest::AddPseudoDevice() {
    Mac group;
    std::copy(g_OdpMulticastMac.Bytes(), g_OdpMulticastMac.Bytes() + 6, group.begin());
    return AddDevice(group);
}

CMSGCmdBlk* PipelineTest::NewBlock(int cmd, int kind, UINT state, ovDevice* device, OdpTypeList types,
                                   UINT msg) {
    auto* block = new CMSGCmdBlk;
    block->m_nCmdBlk = cmd;
    block->m_nCmdIndex = kind;
    block->m_uState = state;
    block->m_pDevice = device;
    block->m_TlvList = std::move(types);
    block->m_uMsgId = msg;
    return block;
}

// A refused block still belongs to the caller. The failure is recorded but the test goes on.
void PipelineTest::Queue(CMSGCmdBlk* block) {
    if (!m_pController->InsertReq(block)) {
        delete block;
        ADD_FAILURE() << "block refused";
    }
}

// Looks before it advances, so a block already posted costs no clock time. At most 5000 rounds of
// about 2 ms, roughly 10 seconds of real time, then null.
CMSGCmdBlk* PipelineTest::AdvanceUntil(UINT msg, DWORD step,
                                       const std::function<bool(const CMSGCmdBlk*)>& pred) {
    for (int i = 0; i < 5000; ++i) {
        if (CMSGCmdBlk* block = m_window.TakeBlock(msg, pred, 2))
            return block;
        Advance(step);
    }
    return nullptr;
}
