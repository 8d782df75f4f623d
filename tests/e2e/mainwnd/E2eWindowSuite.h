#pragma once
// What the end-to-end runs of the real main window share: the suite's folder, site file and
// private network namespace, the device side with its simulators, a tick clock that runs faster
// than real time and can jump ahead (for the long time-outs), a driver whose steps run one after
// another from the window's own loop, and the run of the window over the real core.
#include "core/base/ovLogger.h"
#include "core/base/ovSiteConfig.h"
#include "core/protocol/odp_frame.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/e2e/mainwnd/E2eApp.h"
#include "tests/e2e/mainwnd/E2eEnv.h"
#include "tests/gui/GuiSupport.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace e2ewnd {

namespace fs = std::filesystem;

inline std::uint64_t RealMillis() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Steps run one after another from the window's own loop: each waits for its condition, then
// acts. An act runs from the loop, not from the driver's timer, so that it may open a modal
// window; the next step waits until it has started. Past the deadline the window is closed and the
// step waited for is named in `failed`.
class Driver {
public:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    Driver(std::function<void()> close, std::vector<Step> steps) : m_close(std::move(close)), m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(20);
        m_deadline = RealMillis() + 240000;
    }
    std::string failed;

private:
    void Poll() {
        if (m_next >= m_steps.size()) return;
        if (RealMillis() > m_deadline) {
            failed = m_steps[m_next].name;
            m_next = m_steps.size();
            m_close();
            return;
        }
        if (m_pending || !m_steps[m_next].ready()) return;
        Step& s = m_steps[m_next++];
        if (!s.act) return;
        m_pending = true;
        QTimer::singleShot(0, &m_timer, [this, act = s.act] {
            m_pending = false;
            act();
        });
    }
    std::function<void()> m_close;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_pending = false;
    QTimer m_timer;
    std::uint64_t m_deadline;
};

class WindowE2eSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ok = testnet::EnterPrivateNetns();
        char tmpl[] = "/tmp/tul-wnd-e2e-XXXXXX";
        s_dir = mkdtemp(tmpl);
        fs::permissions(s_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        s_conf = (s_dir / "tul.conf").string();
        std::ofstream(s_conf) << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                                 "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                                 "TokenConstant=E2E-T\nFactoryPassword=Factory-8047x\n[Poller]\nExemptPrefix=00:00:00\n";
        fs::permissions(s_conf, fs::perms::owner_read | fs::perms::owner_write);
        setenv("TUL_CONFIG", s_conf.c_str(), 1);
        ovSiteConfig::Reload();
        g_OdpMulticastMac.Reload();
        e2e::PrepareProgramFolders(s_dir, TFTPD32_SVC, TFTPD32_MAP);
        setenv("TUL_REGISTRY_ROOT", (s_dir / "registry").c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (!std::getenv("TUL_E2E_KEEP")) fs::remove_all(s_dir);
        else std::cerr << "e2e files kept in " << s_dir << "\n";
    }
    void SetUp() override {
        if (!s_ok) GTEST_SKIP() << "needs root for network namespaces";
        guitest::EnsureApp();
        m_dev = std::make_unique<e2e::DeviceSide>(s_dir / "dev");
        ASSERT_TRUE(m_dev->Ok());
    }
    void TearDown() override {
        tick::ResetSource();
        m_dev.reset();
    }

    // The tick clock runs `factor` times as fast as real time, plus every Jump.
    void StartClock(std::uint64_t factor) {
        const std::uint64_t base = RealMillis();
        m_jumped = 0;
        tick::SetSource([this, base, factor] { return base + (RealMillis() - base) * factor + m_jumped.load(); });
    }
    void Jump(std::uint64_t ms) { m_jumped += ms; }

    // The window Wnd run modally over the core made and wired as at start-up, its log in logPath
    // and the clock at `pace`: steps(window, app) gives the driver's steps, after(window, app)
    // runs once the window has closed. The step the driver gave up on, or empty.
    template <class Wnd>
    std::string RunWindow(const fs::path& logPath, std::uint64_t pace,
                          const std::function<std::vector<Driver::Step>(Wnd&, E2eApp&)>& steps,
                          const std::function<void(Wnd&, E2eApp&)>& after = nullptr) {
        auto* logger = new ovLogger(1, logPath.wstring(), ovLogger::kStampTime, 0xA00000);
        StartClock(pace);
        std::string failed = "the core";
        {
            ovEnv* env = OpenEnv(L"tulp", (s_dir / "xdg" / "TUL").wstring());
            E2eApp app(env);
            app.SetLogger(logger);
            app.LoadSettings();
            app.SetStarted(1);
            if (app.CreateCore()) {
                Wnd dlg(app);
                Driver driver([&dlg] { dlg.PostMessage(WM_CLOSE, 0, 0); }, steps(dlg, app));
                app.SetMainWnd(&dlg);
                dlg.DoModal();
                app.SetMainWnd(nullptr);
                failed = driver.failed;
                if (after) after(dlg, app);
            }
            app.SetLogger(nullptr);
            CloseEnv(env);
        }
        tick::ResetSource();
        delete logger;
        return failed;
    }

    static bool s_ok;
    static fs::path s_dir;
    static std::string s_conf;
    std::unique_ptr<e2e::DeviceSide> m_dev;
    std::atomic<std::uint64_t> m_jumped{0};
};
inline bool WindowE2eSuite::s_ok = false;
inline fs::path WindowE2eSuite::s_dir;
inline std::string WindowE2eSuite::s_conf;

} // namespace e2ewnd
