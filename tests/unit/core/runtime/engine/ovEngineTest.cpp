/*
 * Runs the engine on one end of a veth pair in a private network namespace while the test writes
 * raw frames into the other end. The engine reads them and offers them to a fake router, whose
 * answer per device id decides where a packet goes next; a recording window collects the messages
 * posted about the adapter. Reading and routing happen on the engine's threads, so the router and
 * the window guard their records with a mutex, and tests wait for an event before they check that
 * something else did not happen.
 */
#include "core/protocol/odp_frame.h"
#include "core/protocol/ovPacket.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovEngine.h"
#include "core/runtime/ovEnv.h"
#include "core/runtime/ovMessages.h"
#include "core/base/ovSiteConfig.h"
#include "tests/fixtures/netns/PrivateNetns.h"
#include "tests/fixtures/site/SiteFile.h"
#include "tests/unit/core/runtime/engine/RawLink.h"

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

using Frame = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

const BYTE kDevA[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
const BYTE kDevB[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x02};

// Builds the Ethernet header (destination, sender, EtherType 0xC1C1) and a PDU with the code at
// bytes 2-3, the sender at 4-9 and the transaction id at 10-13. Fields are written only where
// pduLength has room: 9 gives nothing but zeros, 10 gives code and sender without a transaction
// id.
Frame OdpFrame(std::uint16_t code, const BYTE sender[6], std::uint32_t transId, size_t pduLength = 36) {
    Frame f = {0x02, 0, 0, 0, 0x0e, 0};
    f.insert(f.end(), sender, sender + 6);
    f.insert(f.end(), {0xC1, 0xC1});
    Frame pdu(pduLength, 0);
    if (pduLength >= 10) {
        pdu[1] = 1;
        odp_put_be16(&pdu[2], code);
        std::copy(sender, sender + 6, pdu.begin() + 4);
    }
    if (pduLength >= 14) odp_put_be32(&pdu[10], transId);
    f.insert(f.end(), pdu.begin(), pdu.end());
    return f;
}

struct Routed {
    DWORD id;
    std::uint32_t transId;
};

// Takes packets as the task registry would: per device id a result, NoTask for the others.
class FakeRouter : public IPacketRouter {
public:
    // Queued means the router took the packet, so it is deleted here; with any other result it
    // still belongs to the caller. The transaction id is read before that delete. A payload under
    // 14 bytes has no such id and is recorded as 0.
    Result PushPacket(DWORD id, ovPacket* packet) override {
        std::lock_guard lock(m_lock);
        auto it = results.find(id);
        Result r = it == results.end() ? Result::NoTask : it->second;
        std::uint32_t trans = packet->GetPayloadLength() >= 14 ? odp_get_be32(packet->GetPayload() + 10) : 0;
        offered.push_back({id, trans});
        if (r == Result::Queued) delete packet;
        m_cv.notify_all();
        return r;
    }
    void Set(DWORD id, Result r) {
        std::lock_guard lock(m_lock);
        results[id] = r;
    }
    // Waits until a packet of that transaction id was offered to `id` (at most a few seconds).
    bool WaitOffered(DWORD id, std::uint32_t trans) {
        std::unique_lock lock(m_lock);
        // The condition is tested before the first wait, so an offer that came in earlier counts
        // as well. After five seconds the result is false instead of a hang.
        return m_cv.wait_until(lock, Clock::now() + std::chrono::seconds(5), [&] { return HasLocked(id, trans); });
    }
    bool Has(DWORD id, std::uint32_t trans) {
        std::lock_guard lock(m_lock);
        return HasLocked(id, trans);
    }
    // Counts over all device ids, so one packet offered to a task and then to the scan counts
    // twice.
    int CountOffered(std::uint32_t trans) {
        std::lock_guard lock(m_lock);
        int n = 0;
        for (const auto& o : offered) n += o.transId == trans;
        return n;
    }
private:
    std::map<DWORD, Result> results;
    std::vector<Routed> offered;

    // The caller must hold m_lock. Has cannot be used in its place inside a wait, because
    // std::mutex may not be locked twice by the same thread.
    bool HasLocked(DWORD id, std::uint32_t trans) const {
        for (const auto& o : offered)
            if (o.id == id && o.transId == trans) return true;
        return false;
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
};

// Keeps the numbers of posted messages so that a test can wait for the first one and later count
// repeats. Messages that come through Send are not recorded.
class RecordingWindow : public MessageWindow {
public:
    bool Post(UINT msg, WPARAM, LPARAM) override {
        std::lock_guard lock(m_lock);
        messages.push_back(msg);
        m_cv.notify_all();
        return true;
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    bool WaitFor(UINT msg) {
        std::unique_lock lock(m_lock);
        return m_cv.wait_until(lock, Clock::now() + std::chrono::seconds(5), [&] { return CountLocked(msg) > 0; });
    }
    int Count(UINT msg) {
        std::lock_guard lock(m_lock);
        return CountLocked(msg);
    }

private:
    int CountLocked(UINT msg) const { return static_cast<int>(std::count(messages.begin(), messages.end(), msg)); }
    std::vector<UINT> messages;
    std::mutex m_lock;
    std::condition_variable m_cv;
};

// Names tule0 as the saved adapter, so ovEnv selects the near end of the pair. Writes are ignored,
// which keeps the answer the same for every test.
class SavedAdapter : public IAdapterSetting {
public:
    std::wstring GetAdapter() override { return L"tule0"; }
    void SetAdapter(const std::wstring&) override {}
};

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ok = testnet::EnterPrivateNetns();
        char conf[] = "/tmp/tul-engine-XXXXXX";
        // mkstemp creates the file and returns it open; only the name is needed, so the descriptor
        // is closed at once.
        close(mkstemp(conf));
        s_conf = conf;
        testsite::Write(s_conf, "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n");
        // The file is written and the variable set before the two reloads, so that the group
        // address above is in force when an engine is built. The engine's broadcast id is the hash
        // of that address.
        setenv("TUL_CONFIG", s_conf.c_str(), 1);
        ovSiteConfig::Reload();
        g_OdpMulticastMac.Reload();
    }
    static void TearDownTestSuite() {
        unsetenv("TUL_CONFIG");
        std::remove(s_conf.c_str());
    }
    void SetUp() override {
        if (!s_ok) GTEST_SKIP() << "needs root for a private network namespace";
        // The pair must exist before ovEnv is built, since the asserts below expect tule0 in it as
        // the selected adapter.
        m_link = std::make_unique<testnet::VethPair>("tule0", "tule1");
        ASSERT_TRUE(m_link->Ok());
        m_env = std::make_unique<ovEnv>(&m_setting);
        ASSERT_NE(m_env->GetCurrentAdapter(), nullptr);
        ASSERT_EQ(m_env->GetCurrentAdapter()->m_strDescription, L"tule0");
        m_app.SetEnv(m_env.get());
        m_app.SetMainWnd(&m_window);
        m_peer = std::make_unique<RawLink>("tule1");
        ASSERT_TRUE(m_peer->Ok());
    }
    // The engine goes first, because its threads use the environment, the window and the router.
    // The app core then drops its pointers before the environment is destroyed, and the link goes
    // last, after the users of both ends. After a skipped test these pointers are still empty and
    // the resets do nothing.
    void TearDown() override {
        m_engine.reset();
        m_app.SetEnv(nullptr);
        m_app.SetMainWnd(nullptr);
        m_env.reset();
        m_peer.reset();
        m_link.reset();
    }
    // Kept out of SetUp so that a test can set the router's answers before the first packet is
    // read.
    void StartEngine() { m_engine = std::make_unique<ovEngine>(&m_router); }

    static bool s_ok;
    static std::string s_conf;
    ovAppCore m_app;
    RecordingWindow m_window;
    SavedAdapter m_setting;
    FakeRouter m_router;
    std::unique_ptr<testnet::VethPair> m_link;
    std::unique_ptr<ovEnv> m_env;
    std::unique_ptr<RawLink> m_peer;
    std::unique_ptr<ovEngine> m_engine;
};
bool EngineTest::s_ok = false;
std::string EngineTest::s_conf;

TEST_F(EngineTest, RepliesGoToTheSendersTaskAndDiscoveryToTheScan) {
    const DWORD a = HashMac(kDevA), b = HashMac(kDevB);
    m_router.Set(a, IPacketRouter::Result::Queued);
    StartEngine();
    const DWORD scan = m_engine->GetBroadcastId();
    ASSERT_EQ(scan, HashMac(g_OdpMulticastMac.Bytes()));
    m_router.Set(scan, IPacketRouter::Result::Queued);

    // Four routes: 101 goes to A's own task, 102 straight to the scan, 103 finds no task for B and
    // falls back to the scan, and 104, a request and not a reply, ends at the scan too.
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_QUERY_RESPONSE, kDevA, 101)));
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_DISCOVERY_RESPONSE, kDevA, 102)));
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_GET_RESPONSE, kDevB, 103)));
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_DISCOVERY_REQUEST, kDevB, 104)));
    EXPECT_TRUE(m_router.WaitOffered(a, 101));
    EXPECT_TRUE(m_router.WaitOffered(scan, 102));
    EXPECT_FALSE(m_router.Has(a, 102)); // a discovery reply never goes to the device's own task
    EXPECT_TRUE(m_router.WaitOffered(scan, 103));
    EXPECT_TRUE(m_router.Has(b, 103)); // offered to B's task first
    EXPECT_TRUE(m_router.WaitOffered(scan, 104));
    // Checked after 104, the last frame sent, has arrived; this counts on packets being routed in
    // the order they were sent.
    EXPECT_FALSE(m_router.Has(scan, 101));
}

TEST_F(EngineTest, PacketsNobodyTakesAreDeleted) {
    const DWORD a = HashMac(kDevA);
    m_router.Set(a, IPacketRouter::Result::Refused);
    StartEngine();
    const DWORD scan = m_engine->GetBroadcastId();
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_SET_RESPONSE, kDevA, 201)));  // refused by its task
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_QUERY_RESPONSE, kDevB, 202))); // no task, no scan
    // The scan has no answer set, so the router returns NoTask for it as well, and the packet has
    // nowhere left to go.
    EXPECT_TRUE(m_router.WaitOffered(scan, 202));
    // B has a task from here on, so 203 shows that routing goes on after two packets that nobody
    // took.
    m_router.Set(HashMac(kDevB), IPacketRouter::Result::Queued);
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_QUERY_RESPONSE, kDevB, 203)));
    EXPECT_TRUE(m_router.WaitOffered(HashMac(kDevB), 203));
    EXPECT_TRUE(m_router.Has(a, 201));
    EXPECT_FALSE(m_router.Has(scan, 201)); // a refusing task gets no fallback
    // What was not taken was freed: the leak checker of the sanitizer build watches it.
}

TEST_F(EngineTest, FramesTooShortForCodeAndSenderAreDroppedUnread) {
    const DWORD a = HashMac(kDevA);
    m_router.Set(a, IPacketRouter::Result::Queued);
    StartEngine();
    m_router.Set(m_engine->GetBroadcastId(), IPacketRouter::Result::Queued);
    for (size_t len : {0, 1, 5, 9}) ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_QUERY_RESPONSE, kDevA, 0, len)));
    // The id 301 does not fit into 10 bytes, so the router records this packet as 0.
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_QUERY_RESPONSE, kDevA, 301, 10)));
    // A full frame sent last tells when the short ones before it have been dealt with.
    ASSERT_TRUE(m_peer->Send(OdpFrame(ODP_QUERY_RESPONSE, kDevA, 302)));
    EXPECT_TRUE(m_router.WaitOffered(a, 302));
    EXPECT_TRUE(m_router.WaitOffered(a, 0)); // the 10-byte PDU carries code and sender (trans id unread: 0)
    // Had one of the lengths 0, 1, 5 or 9 been offered, it would also count as 0 and the sum would
    // exceed 1.
    EXPECT_EQ(m_router.CountOffered(0), 1);
}

TEST_F(EngineTest, LostAdapterIsReportedOnceAndNoLongerRead) {
    StartEngine();
    __IFINFO__* adapter = m_env->GetCurrentAdapter();
    m_peer.reset();
    // Removing one end of a veth pair removes the other too, so tule0 disappears while the engine
    // is reading from it.
    m_link->Remove();
    ASSERT_TRUE(m_window.WaitFor(WM_ADAPTER_LOST));
    EXPECT_EQ(adapter->GetHandle(), nullptr);
    // Further passes find a closed handle: no second report, sends do nothing.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(m_engine->ReadPacket(), nullptr);
    EXPECT_EQ(m_window.Count(WM_ADAPTER_LOST), 1);
    BYTE frame[60] = {};
    EXPECT_FALSE(m_env->SendFrame(frame, sizeof frame));
    // Stopping after a loss must not add a second report either.
    m_engine->Stop();
    EXPECT_EQ(m_window.Count(WM_ADAPTER_LOST), 1);
}

TEST_F(EngineTest, StopIsNotALoss) {
    StartEngine();
    m_engine->Stop();
    // Stop ends the reading but leaves the adapter's handle open, unlike a loss, which closes it.
    EXPECT_NE(m_env->GetCurrentAdapter()->GetHandle(), nullptr);
    EXPECT_EQ(m_window.Count(WM_ADAPTER_LOST), 0);
    EXPECT_EQ(m_engine->PopPacket(), nullptr); // the queue is aborted
}

TEST_F(EngineTest, UnknownRequestKindSendsNothing) {
    StartEngine();
    // These three kinds are refused for their number; the calls below use kinds 1 and 0 and fail
    // for what is passed with them.
    for (int kind : {-1, 4, 100}) EXPECT_EQ(m_engine->Execute(kind, {7}, nullptr), -1);
    EXPECT_EQ(m_engine->Execute(1, {7}, nullptr), -1); // no device
    EXPECT_EQ(m_engine->Execute(0, {}, nullptr), -1);
}

TEST_F(EngineTest, SelectionChangesWhileTheThreadsRun) {
    StartEngine();
    const auto& list = m_env->GetAdapterList();
    BYTE frame[60] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    frame[12] = frame[13] = 0xC1;
    for (int i = 0; i < 200; ++i) {
        // Walks through the list again and again, so the selected adapter changes under the
        // reading thread while this thread also sends. The results of SendFrame do not matter
        // here: what counts is that no change of selection is taken for a lost adapter.
        m_env->SetAdapterPos(list[static_cast<size_t>(i) % list.size()].get());
        m_env->SendFrame(frame, sizeof frame);
    }
    m_engine->Stop();
    EXPECT_EQ(m_window.Count(WM_ADAPTER_LOST), 0);
}

} // namespace
