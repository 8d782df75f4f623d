/*
 * Runs the poller against a hand-moved clock, a recording controller and a recording window, and
 * checks which devices are queried, in which cycle, and how their counters move. The poller works
 * in its own thread; a test sets the clock and waits until that thread has read it again, so five
 * seconds of poller time cost a few milliseconds. Queries appear as the controller's offers,
 * release and greying as window posts, refusals as lines of a log in a temporary folder. Devices
 * are added before StartPoller, and cycles are then stepped in rising order.
 */
#include "app/DevicePoller.h"
#include "core/base/ovSiteConfig.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/ThreadMessageQueue.h"
#include "platform/win32/TickClock.h"
#include "tests/fixtures/controller/RecordingController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The main window as the poller sees it: the devices of each WM_CLEAR_BUSY and WM_SET_BUSY.
class RecordingWindow : public MessageWindow {
public:
    bool Post(UINT msg, WPARAM wParam, LPARAM) override {
        // The poller's thread posts while the test thread counts, so the list is touched under the
        // lock alone.
        std::lock_guard l(m_lock);
        m_posts.push_back({msg, reinterpret_cast<ovDevice*>(wParam)});
        return true;
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    int Count(UINT msg, const ovDevice* device) {
        std::lock_guard l(m_lock);
        int n = 0;
        // The comparison yields 0 or 1, so n grows by one per matching post. The device pointer is
        // compared and not dereferenced.
        for (auto& [m, d] : m_posts) n += m == msg && d == device;
        return n;
    }
    size_t Size() {
        std::lock_guard l(m_lock);
        return m_posts.size();
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<UINT, ovDevice*>> m_posts;
};

// The main window's step of the poller's queries.
constexpr UINT kQueryStep = 4;
constexpr BYTE kGroup[6] = {0x03, 0x00, 0x5e, 0xc1, 0xc1, 0x01};

class DevicePollerTest : public ::testing::Test {
protected:
    // The order matters: the configuration must be on disk and named by TUL_CONFIG before it is
    // reloaded, and the group address is reloaded after that. Logger, clock, window and core are
    // all in place before a test can start the poller.
    void SetUp() override {
        char dir[] = "/tmp/tul-poller-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
        std::ofstream(m_dir + "/tul.conf") << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                                              "[Poller]\nExemptPrefix=00:1b:fe\n";
        chmod((m_dir + "/tul.conf").c_str(), 0600);
        setenv("TUL_CONFIG", (m_dir + "/tul.conf").c_str(), 1);
        ovSiteConfig::Reload();
        ASSERT_TRUE(g_OdpMulticastMac.Reload());
        m_logger = std::make_unique<ovLogger>(1, text::FromUtf8(m_dir + "/tul.log"), 7, 0xA00000);
        m_app.SetLogger(m_logger.get());
        m_testThread = GetCurrentThreadId();
        // Counts reads by threads other than the test's own; otherwise the test's reads could
        // satisfy the wait in At without the poller having looked. m_testThread is therefore set
        // first.
        tick::SetSource([this] {
            if (GetCurrentThreadId() != m_testThread) ++m_reads;
            return m_now.load();
        });
        m_app.SetMainWnd(&m_window);
        m_app.SetCore(&m_controller, &m_factory, nullptr);
    }
    void TearDown() override {
        // The poller goes first because its thread uses the app, the controller, the window, the
        // devices and the clock source, all of which are taken away below.
        m_poller.Stop();
        m_app.SetCore(nullptr, nullptr, nullptr);
        m_app.SetMainWnd(nullptr);
        m_app.SetLogger(nullptr);
        // The installed source captures this fixture, so it must not stay in place after the test.
        tick::ResetSource();
        m_factory.DeleteAllDevices();
        std::system(("rm -rf " + m_dir).c_str());
    }

    // A listed, idle device of the factory's list that supports the given types.
    ovDevice* AddDevice(BYTE first, BYTE last, std::vector<odp_type_t> types = {4, 5, 7, 22}) {
        // The first byte decides whether the device falls under the configured prefix: 0x00 gives
        // 00:1b:fe and is exempt, 0x02 gives 02:1b:fe and is polled.
        const BYTE mac[6] = {first, 0x1b, 0xfe, 0x00, 0x00, last};
        auto* device = new ovDevice(mac, mac);
        for (odp_type_t t : types) device->AddSupportedType(t);
        // The row is the number of devices before this one is added, so the first gets row 0. A
        // row of -1 makes a device unlisted.
        device->SetListRow(static_cast<int>(m_factory.GetDeviceCount()));
        device->SetModel("AP-100");
        device->SetFwVersion("V1.0.0");
        m_factory.AddDevice(device);
        return device;
    }
    // Starts the poller and waits until it has taken its start time at 0.
    void StartPoller() {
        m_poller.Start(&m_app);
        // The clock must not move before the poller has noted its start time, or all later cycles
        // would shift. The wait gives up after 5000 tries and reports nothing itself; a poller
        // that never ran shows up in the next At.
        for (int i = 0; i < 5000 && m_reads < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Moves the clock and waits until the poller has looked at it (bounded, against a hang).
    void At(std::uint64_t ms) {
        m_now = ms;
        // Taken after the clock is set. The source counts a read before it loads the time, so the
        // four reads awaited here all return the new time.
        const int seen = m_reads;
        for (int i = 0; i < 5000 && m_reads < seen + 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_GE(m_reads, seen + 4) << "the poller reads the clock";
    }
    // Runs cycles 1..n (5000 ms apart from the start at 0).
    void Cycles(int from, int to) {
        // Cycles(1, 4) steps the clock to 5000, 10000, 15000 and 20000. The next call must go on
        // at 5, since a lower number would set the clock back.
        for (int c = from; c <= to; ++c) At(std::uint64_t(c) * POLLER_PERIOD_MS);
    }
    size_t Queries(const ovDevice* device) {
        size_t n = 0;
        // Refused offers count too, so this is the number of attempts and not of queued blocks.
        for (const auto& o : m_controller.Offers()) n += o.device == device;
        return n;
    }
    std::wstring Log() const { return text::FromUtf16Le(ReadFile(m_dir + "/tul.log")); }

    std::string m_dir;
    ovAppCore m_app;
    std::unique_ptr<ovLogger> m_logger;
    RecordingController m_controller;
    ovCoreFactory m_factory{1};
    RecordingWindow m_window;
    // Declared after the app, controller, factory and window it works with, so it is destroyed
    // before them.
    DevicePoller m_poller;
    DWORD m_testThread = 0;
    std::atomic<std::uint64_t> m_now{0};
    std::atomic<int> m_reads{0};
};

TEST_F(DevicePollerTest, FirstCycleAfterTheFullPeriod) {
    ovDevice* device = AddDevice(0x02, 1);
    StartPoller();
    // One step right after the start and one at 4999 ms show that neither the start nor the last
    // millisecond before the period sets off a cycle.
    At(1);
    At(POLLER_PERIOD_MS - 1);
    EXPECT_TRUE(m_controller.Offers().empty()) << "nothing at 4999 ms";
    EXPECT_EQ(m_window.Size(), 0u);
    At(POLLER_PERIOD_MS);
    ASSERT_EQ(m_controller.Offers().size(), 1u);
    const RecordingController::Offer q = m_controller.Offers()[0];
    EXPECT_EQ(q.cmd, CMD_DISCOVERY);
    EXPECT_EQ(q.index, REQ_QUERY);
    EXPECT_EQ(q.state, kQueryStep);
    EXPECT_EQ(q.msgId, WM_POLLER);
    EXPECT_EQ(q.device, device);
    EXPECT_EQ(q.tlvs, (OdpTypeList{4, 5, 7, 22}));
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_PENDING);
    EXPECT_EQ(m_window.Count(WM_CLEAR_BUSY, device), 1) << "a new device is released in the first cycle";
    // A new device starts at 5 and each unanswered cycle takes one away, so 4 remain after the
    // first.
    EXPECT_EQ(device->GetLiveness(), 4u);
    At(2 * POLLER_PERIOD_MS - 1);
    EXPECT_EQ(m_controller.Offers().size(), 1u) << "cycles start 5000 ms apart";
}

TEST_F(DevicePollerTest, AllTypesIn47Before48Order) {
    // Sixteen types are given out of order, with 48 ahead of 47. Thirteen are sent, in the
    // poller's own order; 1, 2 and 3 are left out.
    ovDevice* device = AddDevice(0x02, 1, {46, 45, 39, 24, 22, 48, 47, 42, 7, 5, 4, 35, 33, 1, 2, 3});
    StartPoller();
    Cycles(1, 1);
    ASSERT_EQ(Queries(device), 1u);
    EXPECT_EQ(m_controller.Offers()[0].tlvs, (OdpTypeList{33, 35, 4, 5, 7, 42, 47, 48, 22, 24, 39, 45, 46}));
}

TEST_F(DevicePollerTest, DevicesThatAreNotPolled) {
    // The same six bytes as GroupAddress in the test configuration, so this list entry stands for
    // the multicast group and not for a single device.
    const BYTE multicast[6] = {kGroup[0], kGroup[1], kGroup[2], kGroup[3], kGroup[4], kGroup[5]};
    auto* pseudo = new ovDevice(multicast, multicast);
    pseudo->AddSupportedType(4);
    pseudo->SetListRow(0);
    m_factory.AddDevice(pseudo);
    ovDevice* exempt = AddDevice(0x00, 2);  // 00:1b:fe is the site's exempt prefix
    ovDevice* unlisted = AddDevice(0x02, 3);
    unlisted->SetListRow(-1);
    ovDevice* busy = AddDevice(0x02, 4);
    busy->SetBusy();
    // Called after SetBusy so that liveness starts from a known 5; any countdown during the six
    // cycles would show.
    busy->MarkAlive();
    ovDevice* oldFw = AddDevice(0x02, 5);
    oldFw->SetDeviceType(2);
    // The suffix b3 and the small v must not hide the match with V4.21.
    oldFw->SetFwVersion("v4.21b3");
    ovDevice* otherType = AddDevice(0x02, 6);
    otherType->SetDeviceType(3);
    otherType->SetFwVersion("V2.00.1");
    ovDevice* noTypes = AddDevice(0x02, 7, {});

    StartPoller();
    // Six cycles are one more than a silent device needs to grey, so a device still at 5 was
    // really left out of the countdown.
    Cycles(1, 6);
    for (ovDevice* d : {pseudo, exempt, unlisted, busy}) {
        EXPECT_EQ(Queries(d), 0u);
        EXPECT_EQ(m_window.Count(WM_CLEAR_BUSY, d) + m_window.Count(WM_SET_BUSY, d), 0);
    }
    EXPECT_EQ(unlisted->GetLiveness(), 5u);
    // An unlisted device keeps the grace of 2 it was created with, while SetBusy has put the busy
    // one at 0.
    EXPECT_EQ(unlisted->GetPollGrace(), 2u);
    EXPECT_EQ(busy->GetLiveness(), 5u) << "a busy device keeps its counters";
    EXPECT_EQ(busy->GetPollGrace(), 0u);

    EXPECT_EQ(Queries(oldFw), 0u) << "old firmware of type 2 is never queried";
    EXPECT_EQ(oldFw->GetLiveness(), 5u) << "nor greyed";
    EXPECT_EQ(m_window.Count(WM_CLEAR_BUSY, oldFw), 6) << "released every cycle while it counts as alive";

    EXPECT_EQ(Queries(otherType), 6u) << "V2.00 of another type is polled";

    EXPECT_EQ(Queries(noTypes), 0u) << "a block with no type is deleted";
    // The countdown does not depend on a query going out: with no type to ask for, the device
    // still falls from 5 to 0 by the fifth cycle.
    EXPECT_TRUE(noTypes->IsGrayedOut()) << "its countdown still falls";
    EXPECT_NE(Log().find(L"[PollerProc POLLER_QUERYDEV] pBlk be deleted"), std::wstring::npos);
    EXPECT_NE(Log().find(L"[PollerProc] device = [02-1B-FE-00-00-07]"), std::wstring::npos);
}

// Traces the countdown without replies: 5 at the start, 1 after four cycles, 0 in the fifth, which
// posts the first WM_SET_BUSY. Cycles 6 and 7 repeat the post, which makes three.
TEST_F(DevicePollerTest, SilentDeviceGreysAndComesBack) {
    ovDevice* device = AddDevice(0x02, 1);
    StartPoller();
    Cycles(1, 4);
    EXPECT_EQ(device->GetLiveness(), 1u);
    EXPECT_EQ(m_window.Count(WM_SET_BUSY, device), 0);
    Cycles(5, 5);
    EXPECT_TRUE(device->IsGrayedOut());
    EXPECT_EQ(m_window.Count(WM_SET_BUSY, device), 1) << "greyed in the fifth unanswered cycle";
    Cycles(6, 7);
    EXPECT_EQ(m_window.Count(WM_SET_BUSY, device), 3) << "and again every cycle while silent";
    EXPECT_EQ(Queries(device), 7u) << "a silent device is still queried every cycle";
    EXPECT_NE(Log().find(L"device[02-1B-FE-00-00-01] gray out, Model = AP-100, Fw Version = V1.0.0"),
              std::wstring::npos);

    // Remembered because the earlier cycles already released the device; the check below is about
    // the one release that cycle 8 adds.
    const int released = m_window.Count(WM_CLEAR_BUSY, device);
    device->MarkAlive();  // a reply was parsed
    Cycles(8, 8);
    EXPECT_EQ(m_window.Count(WM_CLEAR_BUSY, device), released + 1);
    // The reply put the counter back to 5 and cycle 8 took one away again.
    EXPECT_EQ(device->GetLiveness(), 4u);
}

TEST_F(DevicePollerTest, DeviceReleasedByADialogWaitsOneCycle) {
    ovDevice* device = AddDevice(0x02, 1);
    // SetBusy drops the grace to 0 and ClearBusy raises it to 1. Cycle 1 spends itself on raising
    // it to 2 without a query, and cycle 2 is the first to ask.
    device->SetBusy();
    device->ClearBusy();  // grace 1
    device->MarkAlive();
    StartPoller();
    Cycles(1, 1);
    EXPECT_EQ(Queries(device), 0u);
    EXPECT_EQ(device->GetPollGrace(), 2u);
    Cycles(2, 2);
    EXPECT_EQ(Queries(device), 1u);
}

TEST_F(DevicePollerTest, RefusedQueryIsDeletedAndTheCountdownFalls) {
    ovDevice* device = AddDevice(0x02, 1);
    // Set before the poller starts so that the first offer is refused as well. Both cycles offer a
    // block, none is accepted, and liveness goes from 5 to 3.
    m_controller.SetRefusing(true);
    StartPoller();
    Cycles(1, 2);
    EXPECT_EQ(m_controller.Offers().size(), 2u);
    EXPECT_TRUE(m_controller.TakeAccepted().empty());
    EXPECT_EQ(device->GetLiveness(), 3u);
    EXPECT_NE(Log().find(L"[PollerProc POLLER_QUERYDEV] pBlk InsertReq failed"), std::wstring::npos);
}

TEST_F(DevicePollerTest, StopBetweenCyclesNeedsNoClockStep) {
    AddDevice(0x02, 1);
    StartPoller();
    At(100);
    EXPECT_TRUE(m_poller.IsRunning());
    // The poller is in the middle of its period and the test's clock will not move, so Stop has to
    // end the wait itself; a poller that slept until the next cycle would hang here.
    m_poller.Stop();  // the clock stays at 100
    EXPECT_FALSE(m_poller.IsRunning());
    m_poller.Stop();  // no poller: nothing to do
    const std::wstring log = Log();
    EXPECT_NE(log.find(L"start PollerProc thread"), std::wstring::npos);
    EXPECT_NE(log.find(L"stop PollerProc thread"), std::wstring::npos);
}

TEST_F(DevicePollerTest, NoCoreEndsAtOnce) {
    // Takes the controller away and keeps the factory. The thread logs its start and leaves before
    // the line it writes on a normal stop, which is why that line must be missing.
    m_app.SetCore(nullptr, &m_factory, nullptr);
    m_poller.Start(&m_app);
    m_poller.Stop();
    const std::wstring log = Log();
    EXPECT_NE(log.find(L"start PollerProc thread"), std::wstring::npos);
    EXPECT_EQ(log.find(L"stop PollerProc thread"), std::wstring::npos);
}

// A version is old when the type is 2 and the text begins with one of the listed versions, in
// either case. V4.21 and v4.21rc match; V4.2 is too short, V4.22 differs in the last digit, and a
// leading space already breaks the match.
TEST(IsOldFirmware, Table) {
    const BYTE mac[6] = {2, 0, 0, 0, 0, 1};
    struct Case {
        DWORD type;
        const char* fw;
        bool old;
    };
    const Case cases[] = {
        {2, "V2.00", true},     {2, "v2.10.3", true}, {2, "V4.21", true}, {2, "v4.21rc", true},
        {2, "V4.2", false},     {2, "V4.22", false},  {3, "V2.00", false}, {0, "V2.00", false},
        {2, "", false},         {2, " V2.00", false},
    };
    for (const Case& c : cases) {
        ovDevice d(mac, mac);
        d.SetDeviceType(c.type);
        d.SetFwVersion(c.fw);
        EXPECT_EQ(IsOldFirmware(&d), c.old) << c.type << " " << c.fw;
    }
    EXPECT_FALSE(IsOldFirmware(nullptr));
}

} // namespace
