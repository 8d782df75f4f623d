// The program's application object with its real main window against simulated devices over
// real frames, offscreen: the first start's initial setup, the first scan lists every device with
// its values, a silenced device greys and comes back (the program's poller), Rescan empties and
// refills the list, and closing saves the column order and leaves no thread. Needs root.
#include "app/CStartDlg.h"
#include "app/CTULExecApp.h"
#include "core/base/ovSiteConfig.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/DeviceTexts.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

struct SimDevice {
    int index;
    DWORD type, apMode;
    const char* model;
    const char* firmware;
    bool ipv4;
};
const SimDevice kDevices[] = {
    {1, 1, 0, "OX-S100", "V1.2.3", true},   {2, 2, 1, "OX-AP210", "V2.4.0", true}, {3, 2, 3, "OX-AP230", "V2.5.1", true},
    {4, 3, 0, "OX-GW300", "V3.0.0", false}, {5, 4, 0, "OX-BX400", "V4.1.7", true}, {6, 5, 0, "OX-RT500", "V5.0.2", true},
};
constexpr int kSilentIndex = 7;  // the second simulator's one device

std::string Scenario() {
    std::string s;
    for (const SimDevice& d : kDevices) {
        s += "[device " + std::to_string(d.index) + "]\ntype=" + std::to_string(d.type) + "\napmode=" + std::to_string(d.apMode) +
             "\nmodel=" + d.model + "\nfirmware=" + d.firmware + "\nhw=1." + std::to_string(d.index) + "\n";
        if (!d.ipv4) s += "tlvs=2-6,8-48\n";
    }
    return s;
}

std::wstring Wide(const char* s) { return text::FromUtf8(s); }

// The process's threads by name, without Qt's own worker pool (its threads scale images and
// expire by themselves).
std::multiset<std::string> Threads() {
    std::multiset<std::string> names;
    for (auto& e : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(e.path() / "comm"), name);
        if (name != "Thread (pooled)") names.insert(name);
    }
    return names;
}

std::uint64_t RealMillis() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Steps run one after another from the window's own loop: each waits for its condition, then acts.
class Driver {
public:
    struct Step {
        const char* name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    Driver(CTULExecDlg& dlg, std::vector<Step> steps) : m_dlg(dlg), m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(50);
        m_deadline = RealMillis() + 240000;
    }
    std::string failed;

private:
    void Poll() {
        if (m_next >= m_steps.size()) return;
        if (RealMillis() > m_deadline) {
            failed = m_steps[m_next].name;
            m_next = m_steps.size();
            m_dlg.PostMessage(WM_CLOSE, 0, 0);
            return;
        }
        if (!m_steps[m_next].ready()) return;
        Step& s = m_steps[m_next++];
        if (s.act) s.act();
    }
    CTULExecDlg& m_dlg;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    std::uint64_t m_deadline;
};

class MainWindowE2e : public ::testing::Test {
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
        setenv("HOME", (s_dir / "home").c_str(), 1);
        fs::create_directories(s_dir / "home");
        // The instance lock's folder.
        fs::create_directories(s_dir / "run");
        fs::permissions(s_dir / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (s_dir / "run").c_str(), 1);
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
    void TearDown() override { m_dev.reset(); }

    bool StartSilenced() {
        return m_dev->StartSim(ODP_SIM, s_conf, 1, "[device 1]\nmodel=OX-Silent\n",
                               {"--mac-base", "02:c2:00:00:00:06", "--ip-base", "192.0.2.100"});
    }

    static bool s_ok;
    static fs::path s_dir;
    static std::string s_conf;
    std::unique_ptr<e2e::DeviceSide> m_dev;
};
bool MainWindowE2e::s_ok = false;
fs::path MainWindowE2e::s_dir;
std::string MainWindowE2e::s_conf;

int RowOf(CTULExecDlg& dlg, const std::wstring& model) {
    CMainListCtrl& list = dlg.DeviceList();
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetCellText(row, COL_MODEL).str() == model) return row;
    return -1;
}

// Every device has a row whose cells hold the values of its information reply.
bool AllListed(CTULExecDlg& dlg, int count) {
    CMainListCtrl& list = dlg.DeviceList();
    if (list.GetItemCount() != count) return false;
    for (int row = 0; row < count; ++row)
        if (list.GetCellText(row, COL_HW).IsEmpty() || list.GetCellText(row, COL_MODEL).IsEmpty()) return false;
    return true;
}

TEST_F(MainWindowE2e, ScansListsGreysRescansAndCloses) {
    ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, 6, Scenario()));
    ASSERT_TRUE(StartSilenced());
    const std::multiset<std::string> threadsBefore = Threads();
    // The log of the program's start-up: the program title's ".log" in the home folder.
    const fs::path logPath = s_dir / "home" / "e2e_main_window.log";
    // Five times the real pace for the core's waits, the scan's periods and the poller.
    const std::uint64_t base = RealMillis();
    tick::SetSource([base] { return base + (RealMillis() - base) * 5; });
    std::string failed;
    {
        std::unique_ptr<Driver> driver;
        CTULExecApp app([&](IMainWndApp& link) -> std::unique_ptr<CDialog> {
            auto wnd = std::make_unique<CTULExecDlg>(link);
            CTULExecDlg& dlg = *wnd;
            CMainListCtrl& list = dlg.DeviceList();
            const int total = static_cast<int>(std::size(kDevices)) + 1;
            auto silentRow = std::make_shared<int>(-1);
            driver = std::make_unique<Driver>(dlg, std::vector<Driver::Step>{
                {"initial setup", [] { return dynamic_cast<CStartDlg*>(CWnd::FromWidget(QApplication::activeModalWidget())); },
                 [] {
                     CWnd* setup = CWnd::FromWidget(QApplication::activeModalWidget());
                     guitest::Shot(setup->Widget(), "e2e_main_initial_setup");
                     QTest::mouseClick(setup->GetDlgItem(IDOK)->Widget(), Qt::LeftButton);
                 }},
                {"first scan", [&dlg] { return !QApplication::activeModalWidget() || QApplication::activeModalWidget() == dlg.Widget(); },
                 nullptr},
                {"every device listed", [&dlg, total] { return AllListed(dlg, total); },
                 [this, &dlg, &list, silentRow] {
                     for (const SimDevice& d : kDevices) {
                         const int row = RowOf(dlg, Wide(d.model));
                         ASSERT_GE(row, 0) << d.model;
                         ovDevice* dev = list.GetRowDevice(row);
                         EXPECT_EQ(list.GetCellText(row, COL_FW).str(), Wide(d.firmware));
                         EXPECT_EQ(list.GetCellText(row, COL_MAC).str(), DashedMac(dev->GetMac()));
                         EXPECT_EQ(list.GetCellText(row, COL_MAC).str(), FormatW(L"02-C1-00-00-00-%02X", d.index));
                         EXPECT_EQ(list.GetCellText(row, COL_IP).str(),
                                   d.ipv4 ? FormatW(L"192.0.2.%d", 2 + d.index) : std::wstring(L"255.255.255.255"));
                         EXPECT_EQ(list.GetCellText(row, COL_HW).str(), FormatW(L"1.%d", d.index));
                         EXPECT_EQ(list.GetCellImage(row, COL_TYPE), DeviceKind(*dev));
                         EXPECT_EQ(list.GetCellImage(row, COL_CHECK), 0);
                     }
                     guitest::Shot(dlg.Widget(), "e2e_main_filled");
                     *silentRow = RowOf(dlg, L"OX-Silent");
                     m_dev->StopLast();
                 }},
                {"silenced device grey", [&list, silentRow] { return list.GetCellImage(*silentRow, COL_CHECK) == 2; },
                 [this, &dlg, &list] {
                     guitest::Shot(dlg.Widget(), "e2e_main_grey");
                     EXPECT_EQ(list.GetCellImage(RowOf(dlg, L"OX-S100"), COL_CHECK), 0);
                     EXPECT_TRUE(StartSilenced());
                 }},
                {"silenced device back", [&list, silentRow] { return list.GetCellImage(*silentRow, COL_CHECK) == 0; },
                 [&dlg] { QTimer::singleShot(0, [&dlg] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4012, BN_CLICKED), 0); }); }},
                {"rescan question", [&dlg] { return QApplication::activeModalWidget() && QApplication::activeModalWidget() != dlg.Widget(); },
                 [] {
                     CWnd* question = CWnd::FromWidget(QApplication::activeModalWidget());
                     QTest::mouseClick(question->GetDlgItem(IDOK)->Widget(), Qt::LeftButton);
                 }},
                {"list emptied", [&list] { return list.GetItemCount() == 0; }, nullptr},
                {"list refilled", [&dlg, total] { return AllListed(dlg, total); }, [&dlg] { dlg.PostMessage(WM_CLOSE, 0, 0); }},
            });
            return wnd;
        });
        app.SetAdapterChoice(L"tulp");
        char name[] = "e2e_main_window";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(app.Run(1, argv), 0);
        failed = driver->failed;
        driver.reset();
        EXPECT_EQ(app.GetController(), nullptr);
    }
    tick::ResetSource();
    EXPECT_EQ(failed, "") << "timed out waiting for: " << failed;
    EXPECT_EQ(Threads(), threadsBefore);
    // What the settings keep: the column order of the closing window, the first start done on
    // the adapter chosen there.
    CTULExecCore settings;
    settings.LoadSettings();
    EXPECT_EQ(settings.GetCtrlListColumns(), L"1 2 4 8 10 20 40 80 100 200 400 800 1000");
    EXPECT_EQ(settings.GetStarted(), 1);
    EXPECT_EQ(settings.GetAdapter(), L"tulp");
    settings.CloseSettings();

    // The information reply of a device with TLV 7 is parsed once, one without it twice.
    std::ifstream in(logPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::wstring, int> lines;
    const std::wstring log = text::FromUtf16Le(bytes);
    for (size_t at = 0; (at = log.find(L"Device model = ", at)) != std::wstring::npos; ++at) {
        const size_t end = log.find(L'\n', at);
        ++lines[log.substr(at, end - at)];
    }
    int once = 0, twice = 0;
    for (const auto& [line, n] : lines) {
        if (line.find(L"OX-S100") != std::wstring::npos) {
            EXPECT_EQ(n, 1) << text::ToUtf8(line);
            ++once;
        }
        if (line.find(L"OX-GW300") != std::wstring::npos && n == 2) ++twice;
    }
    EXPECT_GT(once, 0);
    EXPECT_GT(twice, 0);
}

} // namespace
