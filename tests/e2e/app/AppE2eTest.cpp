// The application against simulated devices: rescans through the application object's stop,
// release and creation with the poller running between scans, and the built program started
// twice, killed, started twice at once and ended by a signal. Needs root (network namespaces).
#include "app/CTULExecCore.h"
#include "core/base/ovSiteConfig.h"
#include "core/protocol/odp_frame.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/e2e/core/MainWindowDriver.h"
#include "tests/fixtures/program/BuiltProgram.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;

namespace {

constexpr int kDevices = 6;

std::uint64_t RealMillis() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

template <class Pred> bool Eventually(Pred pred, int ms = 20000) {
    for (int waited = 0; waited < ms && !pred(); waited += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

class AppE2e : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ok = testnet::EnterPrivateNetns();
        char tmpl[] = "/tmp/tul-appe2e-XXXXXX";
        s_dir = mkdtemp(tmpl);
        fs::permissions(s_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        s_conf = (s_dir / "tul.conf").string();
        std::ofstream(s_conf) << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                                 "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                                 "TokenConstant=E2EAP\nFactoryPassword=Factory-8047x\n";
        fs::permissions(s_conf, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directories(s_dir / "run");
        fs::permissions(s_dir / "run", fs::perms::owner_all);
        setenv("TUL_CONFIG", s_conf.c_str(), 1);
        setenv("XDG_DATA_HOME", (s_dir / "xdg").c_str(), 1);
        setenv("TUL_REGISTRY_ROOT", (s_dir / "registry").c_str(), 1);
        setenv("TUL_SCM_ROOT", (s_dir / "services").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (s_dir / "run").c_str(), 1);
        setenv("HOME", (s_dir / "home").c_str(), 1);
        fs::create_directories(s_dir / "home");
        ovSiteConfig::Reload();
        g_OdpMulticastMac.Reload();
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    void SetUp() override {
        if (!s_ok) GTEST_SKIP() << "needs root for network namespaces";
        m_dev = std::make_unique<e2e::DeviceSide>(s_dir / "dev");
        ASSERT_TRUE(m_dev->Ok());
        ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, kDevices, ""));
    }
    void TearDown() override { m_dev.reset(); }

    static bool s_ok;
    static fs::path s_dir;
    static std::string s_conf;
    std::unique_ptr<e2e::DeviceSide> m_dev;
};
bool AppE2e::s_ok = false;
fs::path AppE2e::s_dir;
std::string AppE2e::s_conf;

TEST_F(AppE2e, TenRescansAndAClose) {
    // Five times the real pace: the scan windows and the poller's cycles pass in a fifth.
    const std::uint64_t base = RealMillis();
    tick::SetSource([base] { return base + (RealMillis() - base) * 5; });
    {
        CTULExecCore app;
        ASSERT_TRUE(app.OpenLog());
        app.LoadSettings();
        app.SetAdapter(text::FromUtf8(e2e::kPcIf));
        ASSERT_TRUE(app.CreateEnv());
        ASSERT_TRUE(app.CreateCore());
        // The window of each scan: made with the core, gone (with what it still holds) before the core.
        auto window = std::make_unique<MainWindowDriver>();
        app.SetMainWnd(window.get());
        ASSERT_TRUE(window->Scan(60000));
        EXPECT_EQ(window->NewDevices().size(), size_t(kDevices));
        app.StartPoller();
        for (int rescan = 1; rescan <= 10; ++rescan) {
            SCOPED_TRACE(rescan);
            app.StopWorkers();
            app.SetMainWnd(nullptr);
            window.reset();
            app.ReleaseCore();
            EXPECT_EQ(app.GetController(), nullptr);
            EXPECT_EQ(app.GetCoreFactory(), nullptr);
            EXPECT_EQ(app.GetEngine(), nullptr);
            window = std::make_unique<MainWindowDriver>();
            app.SetMainWnd(window.get());
            ASSERT_TRUE(app.CreateCore());
            ASSERT_TRUE(window->Scan(60000));
            EXPECT_EQ(window->NewDevices().size(), size_t(kDevices));
            app.StartPoller();
            // A poller cycle or two with replies in flight before the next rescan.
            std::this_thread::sleep_for(std::chrono::milliseconds(rescan % 3 * 400));
        }
        // Closing, as the main window does.
        app.StopWorkers();
        app.SetMainWnd(nullptr);
        window.reset();
        app.ReleaseCore();
        const std::wstring log = text::FromUtf16Le(ReadAll(text::ToUtf8(app.GetLogger()->Path())));
        EXPECT_NE(log.find(L"start PollerProc thread"), std::wstring::npos);
        EXPECT_EQ(log.find(L"ReleaseCore: the core still runs"), std::wstring::npos);
        app.DeleteEnv();
        app.CloseLog();
    }
    tick::ResetSource();
}

#ifdef TUL_BINARY
// The built program, in this namespace on the veth end, with a home of its own.
struct Program : BuiltProgram {
    Program(const fs::path& home, const std::string& conf)
        : BuiltProgram(TUL_BINARY, home, {"--adapter", e2e::kPcIf}, {"TUL_CONFIG=" + conf}) {}
};

TEST_F(AppE2e, OneInstanceAtATime) {
    const fs::path socket = s_dir / "run" / "sINgLe_oRvExTUL.sock";
    fs::remove(socket);
    Program first(s_dir / "first", s_conf);
    ASSERT_TRUE(Eventually([&] { return fs::exists(socket); })) << "the first start serves its socket";

    Program second(s_dir / "second", s_conf);
    EXPECT_EQ(second.Wait(20000), 0) << "a later start ends with 0";
    EXPECT_FALSE(second.Logged()) << "and logs nothing";
    EXPECT_FALSE(first.Ended());

    first.Kill();
    ASSERT_TRUE(fs::exists(socket)) << "a killed holder leaves its socket";
    // Two starts at once: one runs (and replaces the stale socket), the other ends at once.
    Program a(s_dir / "a", s_conf), b(s_dir / "b", s_conf);
    ASSERT_TRUE(Eventually([&] { return a.Ended() || b.Ended(); }));
    Program& later = a.Ended() ? a : b;
    Program& running = a.Ended() ? b : a;
    EXPECT_EQ(later.Wait(), 0);
    EXPECT_FALSE(later.Logged()) << "exactly one of them ran";
    const fs::path log = s_dir / (a.Ended() ? "b" : "a") / "tul.log";
    // Its main window has started up (the TFTP service's start is its first step).
    EXPECT_TRUE(Eventually([&] { return text::FromUtf16Le(ReadAll(log)).find(L"_InitOvTFTPSrv") != std::wstring::npos; }));
    EXPECT_NE(text::FromUtf16Le(ReadAll(log)).find(L"start RequestProc thread"), std::wstring::npos);
    running.Terminate();
    EXPECT_EQ(running.Wait(), 0) << "a termination signal closes the window as its close box does";
}
#endif

} // namespace
