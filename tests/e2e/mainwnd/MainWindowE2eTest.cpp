// The program's application object with its real main window against simulated devices over
// real frames, offscreen: the first start's initial setup, the first scan lists every device with
// its values, a silenced device greys and comes back (the program's poller), Rescan empties and
// refills the list, and closing saves the column order and leaves no thread. Needs root.
#include "app/CStartDlg.h"
#include "app/CTULExecApp.h"
#include "core/base/ovSiteConfig.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/e2e/mainwnd/WindowE2e.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// Runs the whole program once, from first start to close, and compares its list with the table
// that also configured the simulator. The application object is given a factory that builds the
// main window together with a driver, whose steps then run inside the application's own event loop
// and answer its dialogs. A second simulator holds one more device, so that it can be stopped and
// started without touching the other six. When the program has ended, its threads, stored settings
// and log are examined from outside.
struct SimDevice {
    int index;
    DWORD type, apMode;
    const char* model;
    const char* firmware;
    // False makes the scenario leave TLV 7 out of the device's list; the IP column then shows
    // 255.255.255.255.
    bool ipv4;
};
// Models must differ from one another, because the test finds a device's row by its model text.
const SimDevice kDevices[] = {
    {1, 1, 0, "OX-S100", "V1.2.3", true},   {2, 2, 1, "OX-AP210", "V2.4.0", true}, {3, 2, 3, "OX-AP230", "V2.5.1", true},
    {4, 3, 0, "OX-GW300", "V3.0.0", false}, {5, 4, 0, "OX-BX400", "V4.1.7", true}, {6, 5, 0, "OX-RT500", "V5.0.2", true},
};
constexpr int kSilentIndex = 7;  // the second simulator's one device

// Device 4 becomes type=3, apmode=0, model=OX-GW300, firmware=V3.0.0, hw=1.4 and, having no IPv4
// flag, tlvs=2-6,8-48.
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

using e2ewnd::AllListed;
using e2ewnd::Driver;
using e2ewnd::RealMillis;
using e2ewnd::RowOf;
using e2ewnd::Threads;

// The suite runs the program's application object: its home and its instance lock are the
// suite's own.
class MainWindowE2e : public e2ewnd::WindowE2e {
protected:
    static void SetUpTestSuite() {
        WindowE2e::SetUpTestSuite();
        // Set before the application object is created, so the log and the settings land in the
        // suite's folder and the program finds no earlier start there.
        setenv("HOME", (s_dir / "home").c_str(), 1);
        fs::create_directories(s_dir / "home");
        fs::create_directories(s_dir / "run");
        // A runtime directory is expected to be accessible to its owner alone.
        fs::permissions(s_dir / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (s_dir / "run").c_str(), 1);
    }

    bool StartSilenced() {
        return m_dev->StartSim(ODP_SIM, s_conf, 1, "[device 1]\nmodel=OX-Silent\n",
                               {"--mac-base", "02:c2:00:00:00:06", "--ip-base", "192.0.2.100"});
    }
};

TEST_F(MainWindowE2e, ScansListsGreysRescansAndCloses) {
    ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, 6, Scenario()));
    // Must be the last simulator started, because StopLast later has to hit this one.
    ASSERT_TRUE(StartSilenced());
    // Taken before the application exists. A multiset also notices a leftover thread whose name
    // occurs more than once.
    const std::multiset<std::string> threadsBefore = Threads();
    // The log of the program's start-up: the program title's ".log" in the home folder.
    const fs::path logPath = s_dir / "home" / "e2e_main_window.log";
    // Five times the real pace for the core's waits, the scan's periods and the poller.
    const std::uint64_t base = RealMillis();
    tick::SetSource([base] { return base + (RealMillis() - base) * 5; });
    std::string failed;
    {
        // Lives outside the factory so that its result can be read after Run has returned.
        std::unique_ptr<Driver> driver;
        // The driver is created here because it needs the window and must already be watching when
        // the initial setup dialog appears.
        CTULExecApp app([&](IMainWndApp& link) -> std::unique_ptr<CDialog> {
            auto wnd = std::make_unique<CTULExecDlg>(link);
            CTULExecDlg& dlg = *wnd;
            CMainListCtrl& list = dlg.DeviceList();
            const int total = static_cast<int>(std::size(kDevices)) + 1;
            // The steps outlive this factory call, so they share the row number through a counted
            // pointer; it is -1 until the full list has been checked.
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
                         // The cell is checked against the device object and also against the
                         // table, so an address that is wrong in both places is noticed. Index 4
                         // gives 02-C1-00-00-00-04.
                         EXPECT_EQ(list.GetCellText(row, COL_MAC).str(), FormatW(L"02-C1-00-00-00-%02X", d.index));
                         EXPECT_EQ(list.GetCellText(row, COL_IP).str(),
                                   d.ipv4 ? FormatW(L"192.0.2.%d", 2 + d.index) : std::wstring(L"255.255.255.255"));
                         EXPECT_EQ(list.GetCellText(row, COL_HW).str(), FormatW(L"1.%d", d.index));
                         EXPECT_EQ(list.GetCellImage(row, COL_TYPE), DeviceKind(*dev));
                         EXPECT_EQ(list.GetCellImage(row, COL_CHECK), 0);
                     }
                     guitest::Shot(dlg.Widget(), "e2e_main_filled");
                     *silentRow = RowOf(dlg, L"OX-Silent");
                     // Comes after the row number has been stored, as the next two steps watch
                     // that row's check image turn to 2 and back to 0.
                     m_dev->StopLast();
                 }},
                {"silenced device grey", [&list, silentRow] { return list.GetCellImage(*silentRow, COL_CHECK) == 2; },
                 [this, &dlg, &list] {
                     guitest::Shot(dlg.Widget(), "e2e_main_grey");
                     // A device that still answers must stay ungreyed, which shows that only the
                     // silent one was affected.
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
            // Handing over the pointer does not move the window itself, so the references held by
            // the steps stay valid.
            return wnd;
        });
        app.SetAdapterChoice(L"tulp");
        char name[] = "e2e_main_window";
        char* argv[] = {name, nullptr};
        // Blocks until the window has closed; the steps run during this call.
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
    // A fresh object loads the settings, so the values compared are those that were stored and not
    // what the window had in memory.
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
        // On a last line without a line break, find gives npos and substr simply takes the rest of
        // the text.
        const size_t end = log.find(L'\n', at);
        // Counts identical texts from "Device model = " to the line's end, so a reply parsed twice
        // shows up as a count of 2.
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
    // Without these two checks a log lacking such lines would pass, as the loop would have
    // compared nothing.
    EXPECT_GT(once, 0);
    EXPECT_GT(twice, 0);
}

} // namespace
