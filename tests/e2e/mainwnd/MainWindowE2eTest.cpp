// The real main window against simulated devices over real frames, offscreen: the first scan
// lists every device with its values, a silenced device greys and comes back, Rescan empties
// and refills the list, and closing saves the column order and leaves no thread. Needs root.
#include "core/base/ovLogger.h"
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
#include "tests/e2e/mainwnd/E2eApp.h"
#include "tests/e2e/mainwnd/E2eEnv.h"
#include "tests/e2e/mainwnd/E2eWindowRun.h"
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

class MainWindowE2e : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_run = e2ewnd::PrepareRun(); }
    static void TearDownTestSuite() { e2ewnd::RemoveRun(s_run); }
    void SetUp() override {
        if (!s_run.ok) GTEST_SKIP() << "needs root for network namespaces";
        guitest::EnsureApp();
        m_dev = std::make_unique<e2e::DeviceSide>(s_run.dir / "dev");
        ASSERT_TRUE(m_dev->Ok());
    }
    void TearDown() override { m_dev.reset(); }

    bool StartSilenced() {
        return m_dev->StartSim(ODP_SIM, s_run.conf, 1, "[device 1]\nmodel=OX-Silent\n",
                               {"--mac-base", "02:c2:00:00:00:06", "--ip-base", "192.0.2.100"});
    }

    static inline e2ewnd::RunFolder s_run;
    std::unique_ptr<e2e::DeviceSide> m_dev;
};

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
    ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_run.conf, 6, Scenario()));
    ASSERT_TRUE(StartSilenced());
    const std::multiset<std::string> threadsBefore = e2ewnd::Threads();
    const fs::path logPath = s_run.dir / "tul.log";
    auto* logger = new ovLogger(1, logPath.wstring(), ovLogger::kStampTime, 0xA00000);
    // Five times the real pace for the core's waits, the scan's periods and the poller.
    const std::uint64_t base = e2ewnd::RealMillis();
    tick::SetSource([base] { return base + (e2ewnd::RealMillis() - base) * 5; });
    std::string failed;
    {
        ovEnv* env = e2ewnd::OpenEnv(L"tulp", (s_run.dir / "xdg" / "TUL").wstring());
        E2eApp app(env);
        app.SetLogger(logger);
        app.LoadSettings();
        app.SetStarted(1);
        ASSERT_TRUE(app.CreateCore());
        CTULExecDlg dlg(app);
        CMainListCtrl& list = dlg.DeviceList();
        const int total = static_cast<int>(std::size(kDevices)) + 1;
        int silentRow = -1;
        e2ewnd::Driver driver(dlg, {
            {"first scan", [&] { return !QApplication::activeModalWidget() || QApplication::activeModalWidget() == dlg.Widget(); },
             nullptr},
            {"every device listed", [&] { return AllListed(dlg, total); },
             [&] {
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
                 silentRow = RowOf(dlg, L"OX-Silent");
                 m_dev->StopLast();
             }},
            {"silenced device grey", [&] { return list.GetCellImage(silentRow, COL_CHECK) == 2; },
             [&] {
                 guitest::Shot(dlg.Widget(), "e2e_main_grey");
                 EXPECT_EQ(list.GetCellImage(RowOf(dlg, L"OX-S100"), COL_CHECK), 0);
                 EXPECT_TRUE(StartSilenced());
             }},
            {"silenced device back", [&] { return list.GetCellImage(silentRow, COL_CHECK) == 0; },
             [&] { QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4012, BN_CLICKED), 0); }); }},
            {"rescan question", [&] { return QApplication::activeModalWidget() && QApplication::activeModalWidget() != dlg.Widget(); },
             [&] {
                 CWnd* question = CWnd::FromWidget(QApplication::activeModalWidget());
                 QTest::mouseClick(question->GetDlgItem(IDOK)->Widget(), Qt::LeftButton);
             }},
            {"list emptied", [&] { return list.GetItemCount() == 0; }, nullptr},
            {"list refilled", [&] { return AllListed(dlg, total); }, [&] { dlg.PostMessage(WM_CLOSE, 0, 0); }},
        });
        app.SetMainWnd(&dlg);
        dlg.DoModal();
        app.SetMainWnd(nullptr);
        failed = driver.failed;
        EXPECT_EQ(app.GetCtrlListColumns(), L"1 2 4 8 10 20 40 80 100 200 400 800 1000");
        EXPECT_EQ(app.GetController(), nullptr);
        app.SetLogger(nullptr);
        e2ewnd::CloseEnv(env);
    }
    tick::ResetSource();
    delete logger;
    EXPECT_EQ(failed, "") << "timed out waiting for: " << failed;
    EXPECT_EQ(e2ewnd::Threads(), threadsBefore);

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
