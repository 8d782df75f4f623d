// IP configuration end to end: the real main window offscreen with the core on one end of a veth
// pair and simulated devices on the other, one device per row. Reading in the security modes 0
// to 4 fills the dialog; a device that refuses the value query is read value by value; Apply &
// Save reaches the running and the saved configuration with its Status texts in order; an error
// with a text at DNS 1 stops the chain; a wrong password changes nothing; a device that never
// answers a set ends with the no-response text once the tick clock has passed the core's
// time-out; Apply marks the device unsaved. Needs root.
#include "core/base/ovLogger.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/DeviceTexts.h"
#include "platform/mfc/CDialog.h"
#include "platform/win32/Format.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/mainwnd/E2eApp.h"
#include "tests/e2e/mainwnd/WindowE2e.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;

namespace {

using e2ewnd::Driver;
using e2ewnd::RealMillis;
using State = std::map<std::string, std::string>;

// Drives nine devices through the IP configuration dialog from one table, in which a row says what
// to do in the open dialog, which Status text ends it and what to compare afterwards. The table is
// turned into a flat list of timed steps: tick the one device, send the command, act once the
// dialog has filled, wait for the device to go idle, then read the simulator's state again. Rows
// run strictly one after another, as a row opens only when no other dialog is in front. The steps
// share the window, the device pointers found by MAC address and the states taken before the
// dialog closes. The log is examined last, after the window and the logger are gone.
constexpr unsigned kIpCfgDlg = 1003, kQuestionBox = 1018;
constexpr UINT kAddress = 4040, kMask = 4041, kGateway = 4042, kDns1 = 4043, kDns2 = 4044, kMode = 4039;
constexpr UINT kSysName = 4051, kLocation = 4052, kPassword = 4024, kApplySave = 4010;

// The main window, keeping the Status texts each row showed, in order, repeats dropped.
class StatusDlg : public CTULExecDlg {
public:
    using CTULExecDlg::CTULExecDlg;
    // Looks up with find, so asking for a device that never sent a status message gives an empty
    // list and adds no entry.
    std::vector<std::wstring> Seen(ovDevice* d) const {
        const auto it = m_seen.find(d);
        return it == m_seen.end() ? std::vector<std::wstring>{} : it->second;
    }

protected:
    // The text is read from the device when the message is handled, so two quick changes may show
    // up as one. Only neighbours are compared: A, A, B is kept as A, B, while A, B, A keeps its
    // three entries.
    LRESULT OnStatus(WPARAM wParam, LPARAM lParam) {
        if (auto* d = reinterpret_cast<ovDevice*>(wParam)) {
            std::vector<std::wstring>& seen = m_seen[d];
            if (seen.empty() || seen.back() != d->GetStatus()) seen.push_back(d->GetStatus());
        }
        // The base handler must still run, also for a null device, because this class's map entry
        // takes the message away from it and the list's Status cell is waited for later.
        return OnWMUpdateStatus(wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()

private:
    // The pointers serve as keys only; nothing is owned or dereferenced through this map.
    std::map<ovDevice*, std::vector<std::wstring>> m_seen;
};

BEGIN_MESSAGE_MAP(StatusDlg, CTULExecDlg)
    ON_MESSAGE(WM_UPDATE_STATUS, &StatusDlg::OnStatus)
END_MESSAGE_MAP()

std::array<BYTE, 6> Mac(int index) { return {0x02, 0xc1, 0, 0, 0, static_cast<BYTE>(index)}; }

// The id must exist in the given dialog, since Text, Type and Click use the result without a null
// test.
CWnd* Item(QWidget* dialog, UINT id) { return CWnd::FromWidget(dialog)->GetDlgItem(static_cast<int>(id)); }
std::wstring Text(QWidget* dialog, UINT id) { return Item(dialog, id)->GetWindowText().str(); }
// Replaces the whole content of the control in one go, with no key strokes, so a value the dialog
// had filled in needs no clearing first.
void Type(QWidget* dialog, UINT id, const std::string& text) { Item(dialog, id)->SetWindowText(text::FromUtf8(text)); }
void Click(QWidget* dialog, UINT id) { QTest::mouseClick(Item(dialog, id)->Widget(), Qt::LeftButton); }

// The main window can itself be the active modal widget, so it is ruled out here. Null therefore
// means that no other dialog is in front, which the steps use as the sign that a row may start or
// has ended.
QWidget* ForeignModal(CTULExecDlg& dlg) {
    QWidget* m = QApplication::activeModalWidget();
    return m && m->isVisible() && m != dlg.Widget() ? m : nullptr;
}
// Accepts null and widgets that are not a CDialog and answers false for them, so a step condition
// can pass ForeignModal's result straight in while it is still waiting.
bool IsDialog(QWidget* m, unsigned templateId) {
    auto* d = m ? dynamic_cast<CDialog*>(CWnd::FromWidget(m)) : nullptr;
    return d && d->GetTemplateId() == templateId;
}

// The dialog shows what the device runs.
void ExpectShows(QWidget* m, const State& s) {
    // Both sides are compared as UTF-8. The lookup with at() throws on a missing key, so a state
    // without the value fails the test and is not taken for an empty text.
    EXPECT_EQ(text::ToUtf8(Text(m, kAddress)), s.at("run.ip"));
    EXPECT_EQ(text::ToUtf8(Text(m, kMask)), s.at("run.mask"));
    EXPECT_EQ(text::ToUtf8(Text(m, kGateway)), s.at("run.gateway"));
    EXPECT_EQ(text::ToUtf8(Text(m, kDns1)), s.at("run.dns1"));
    EXPECT_EQ(text::ToUtf8(Text(m, kDns2)), s.at("run.dns2"));
    EXPECT_EQ(text::ToUtf8(Text(m, kSysName)), s.at("run.sysname"));
    EXPECT_EQ(text::ToUtf8(Text(m, kLocation)), s.at("run.location"));
}

// One device and what the test does with it.
struct Row {
    // Counts from 1 and ties three things together: the section "[device N]" of the scenario, the
    // last byte of the MAC address and the row's name in messages. Index 3 stands for
    // 02:c1:00:00:00:03.
    int index;
    // In the filled dialog, with the device's state then: checks, types, ends the dialog.
    std::function<void(QWidget*, const State&)> inDialog;
    // Also decides when the row is over: the device and its list cell must both show exactly this
    // text.
    std::wstring status;  // the Status text it ends with
    // Once it ended: the state before the dialog closed and now.
    std::function<void(ovDevice*, const State& before, const State& after)> check;
    bool silent = false;  // the set gets no reply: the clock passes the core's time-out
};

class IpConfigE2e : public e2ewnd::WindowE2e {};

TEST_F(IpConfigE2e, ReadsAppliesAndSavesDeviceByDevice) {
    std::string scenario = "[device]\ndhcp=0\n";
    // The mode is one less than the device number: device 1 gets mode 0 and pw-mode0, device 5
    // gets mode 4 and pw-mode4. The passwords typed in the rows below depend on this pairing.
    for (int mode = 0; mode <= 4; ++mode)
        scenario += FormatA("[device %d]\nmode=%d\npassword=pw-mode%d\n", mode + 1, mode, mode);
    // Devices 2 and 5 get a second section, which adds to the mode and password written by the
    // loop; their rows still use pw-mode1 and pw-mode4.
    scenario += "[device 2]\ndhcp=1\n[device 5]\nraw_salt=Ab3dEf7h\n";
    // The fault is limited to one hit, so the refused query is followed by answered ones and the
    // dialog can still fill.
    scenario += "[device 6]\npassword=pw-single\nfault=error\nfault_on=query\nfault_tlv=10\nfault_count=1\n";
    scenario += "[device 7]\npassword=pw-dns\nfault=error\nfault_on=set\nfault_tlv=10\nerror_text=DNS server locked\n";
    scenario += "[device 8]\npassword=right-pw\n";
    scenario += "[device 9]\npassword=pw-silent\nfault=silent\nfault_on=set\n";
    const int count = 9;
    ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, count, scenario));

    // The closures below are built before the window exists. They capture this variable by
    // reference, and it is set before the first step runs.
    StatusDlg* window = nullptr;
    auto unsaved = [&](ovDevice* d) {
        const auto& list = window->UnsavedDevices();
        return std::find(list.begin(), list.end(), d) != list.end();
    };
    auto applyLocation = [&](const std::string& password, UINT button) {
        // Password and button are copied because the returned function outlives this call; a
        // reference to the parameters would dangle by the time the dialog opens.
        return [&, password, button](QWidget* m, const State& s) {
            ExpectShows(m, s);
            Type(m, kPassword, password);
            Type(m, kLocation, "moved " + s.at("index"));
            Click(m, button);
        };
    };
    // Reading in mode 1 to 4, then Apply: the running location changes, the saved one does not,
    // and the device joins the unsaved list.
    auto appliedOnly = [&](ovDevice* d, const State& before, const State& after) {
        EXPECT_EQ(after.at("run.location"), "moved " + before.at("index"));
        EXPECT_EQ(after.at("saved.location"), before.at("saved.location"));
        EXPECT_EQ(after.at("saves"), "0");
        EXPECT_TRUE(unsaved(d));
        EXPECT_EQ(d->GetSaveMode(), static_cast<DWORD>(SAVEMODE_UNSAVED));
    };
    const std::wstring located = L"Update location successfully";
    std::vector<Row> rows = {
        {1,
         [&](QWidget* m, const State& s) {
             ExpectShows(m, s);
             guitest::Shot(m, "e2e_ipcfg_filled_static");
             Type(m, kPassword, "pw-mode0");
             Type(m, kAddress, "192.0.2.150");
             Type(m, kGateway, "192.0.2.254");
             Type(m, kDns1, "192.0.2.53");
             Type(m, kDns2, "192.0.2.54");
             Type(m, kSysName, "e2e-saved");
             Type(m, kLocation, "lab 7");
             Click(m, kApplySave);
         },
         L"Saving configurations successfully",
         [&](ovDevice* d, const State&, const State& after) {
             // Each value is looked up twice, as "run.ip" and "saved.ip" for example, because
             // Apply & Save must reach both configurations.
             for (const auto& [key, value] : std::map<std::string, std::string>{
                      {"ip", "192.0.2.150"}, {"gateway", "192.0.2.254"}, {"dns1", "192.0.2.53"}, {"dns2", "192.0.2.54"},
                      {"sysname", "e2e-saved"}, {"location", "lab 7"}}) {
                 EXPECT_EQ(after.at("run." + key), value) << key;
                 EXPECT_EQ(after.at("saved." + key), value) << key;
             }
             EXPECT_EQ(after.at("saves"), "1");
             // By the labels in the rows for devices 2 and 7, mode, address, DNS 1, DNS 2, name
             // and location make six sets; the save is the seventh.
             EXPECT_EQ(after.at("sets_received"), "7");
             // Compares the whole sequence, so a missing, additional or swapped text fails even
             // when the last one is right.
             EXPECT_EQ(window->Seen(d), (std::vector<std::wstring>{L"", L"Updating...", L"Updating location...",
                                                                   L"Saving configurations...", L"Saving configurations successfully"}));
             const int row = d->GetListRow();
             EXPECT_EQ(window->DeviceList().GetCellText(row, COL_IP).str(), L"192.0.2.150");
             EXPECT_EQ(window->DeviceList().GetCellText(row, COL_SYSNAME).str(), L"e2e-saved");
             EXPECT_FALSE(unsaved(d));
         }},
        {2,
         [&](QWidget* m, const State& s) {
             EXPECT_EQ(Text(m, kMode), L"DHCP");
             EXPECT_FALSE(Item(m, kAddress)->IsWindowEnabled());
             guitest::Shot(m, "e2e_ipcfg_filled_dhcp");
             // The helper returns a function, which is called at once with this dialog and state.
             // With DHCP on, the address and DNS sets drop out, leaving three.
             applyLocation("pw-mode1", IDOK)(m, s);
         },
         located,
         [&](ovDevice* d, const State& before, const State& after) {
             appliedOnly(d, before, after);
             EXPECT_EQ(after.at("sets_received"), "3") << "mode, name and location";
             EXPECT_EQ(after.at("run.dhcp"), "1");
         }},
        {3, applyLocation("pw-mode2", IDOK), located, appliedOnly},
        {4, applyLocation("pw-mode3", IDOK), located, appliedOnly},
        {5, applyLocation("pw-mode4", IDOK), located, appliedOnly},
        {6,
         [&](QWidget* m, const State& s) {
             ExpectShows(m, s);
             // Read while the dialog is open and filled, which shows that the values arrived
             // although the first query had failed.
             EXPECT_EQ(s.at("fault_hits"), "1") << "the value query was refused";
             Click(m, IDCANCEL);
         },
         L"",
         [&](ovDevice* d, const State&, const State& after) {
             EXPECT_EQ(after.at("sets_received"), "0");
             EXPECT_FALSE(unsaved(d));
         }},
        {7,
         [&](QWidget* m, const State&) {
             Type(m, kPassword, "pw-dns");
             // The name is sent after DNS 1, so finding it unchanged at the end shows that the
             // chain stopped at the error.
             Type(m, kSysName, "never-sent");
             Click(m, kApplySave);
         },
         L"Fail to update DNS1 { DNS server locked }",
         [&](ovDevice* d, const State& before, const State& after) {
             EXPECT_EQ(after.at("sets_received"), "3") << "mode, address, DNS 1";
             EXPECT_EQ(after.at("run.sysname"), before.at("run.sysname"));
             EXPECT_EQ(after.at("saved.sysname"), before.at("saved.sysname"));
             EXPECT_EQ(after.at("saves"), "0");
             EXPECT_FALSE(unsaved(d));
         }},
        {8,
         [&](QWidget* m, const State&) {
             Type(m, kPassword, "wrong-pw");
             Type(m, kLocation, "never-sent");
             Click(m, IDOK);
         },
         L"Invalid administrator password",
         [&](ovDevice* d, const State& before, const State& after) {
             EXPECT_EQ(after.at("sets_applied"), "0");
             EXPECT_EQ(after.at("auth_failures"), "1");
             EXPECT_EQ(after.at("run.location"), before.at("run.location"));
             EXPECT_FALSE(unsaved(d));
         }},
        {9,
         [&](QWidget* m, const State&) {
             Type(m, kPassword, "pw-silent");
             Click(m, IDOK);
         },
         L"No response to update static IP",
         [&](ovDevice* d, const State&, const State& after) {
             // This fault has no hit limit, so a single hit means that the first set was not
             // repeated and no later one followed.
             EXPECT_EQ(after.at("fault_hits"), "1");
             EXPECT_EQ(after.at("sets_applied"), "0");
             EXPECT_FALSE(unsaved(d));
         },
         true},
    };

    const fs::path logPath = s_dir / "tul.log";
    auto* logger = new ovLogger(1, logPath.wstring(), ovLogger::kStampTime, 0xA00000);
    // Five times the real pace, and a jump past the set's time-out where a row needs it.
    std::atomic<std::uint64_t> jumped{0};
    const std::uint64_t base = RealMillis();
    // Example: 2000 ms after the start the clock stands at base + 10000, and after a jump of 61000
    // at base + 71000. The variable jumped is captured by reference, so it has to live until the
    // source is reset.
    tick::SetSource([base, &jumped] { return base + (RealMillis() - base) * 5 + jumped.load(); });
    std::string failed;
    {
        e2ewnd::WindowApp started(s_dir, logger);
        E2eApp& app = started.App();
        ASSERT_TRUE(app.CreateCore());
        StatusDlg dlg(app);
        window = &dlg;
        CMainListCtrl& list = dlg.DeviceList();
        // Sized up front because steps write their slot by row number; a slot stays null until its
        // device has been found in the list.
        std::vector<ovDevice*> devices(rows.size());
        std::vector<State> before(rows.size());
        std::vector<Driver::Step> steps = {
            {"first scan", [&] { return !ForeignModal(dlg) && list.GetItemCount() == count; }, nullptr},
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            const std::string n = std::to_string(row.index);
            const auto mac = Mac(row.index);
            // The row number and MAC address are captured by value, since the loop variables are
            // gone when the step runs. The other captures are locals that outlive Run.
            steps.push_back({"row " + n + " opened", [&] { return !ForeignModal(dlg); }, [&, i, mac] {
                                 for (int r = 0; r < list.GetItemCount(); ++r) {
                                     ovDevice* d = list.GetRowDevice(r);
                                     // Matched by MAC address because the list need not be in the
                                     // table's order. Every other row is unticked, so that the
                                     // command deals with this device alone.
                                     const bool it = std::equal(mac.begin(), mac.end(), d->GetMac());
                                     if (it) devices[i] = d;
                                     list.SetCellImage(r, COL_CHECK, it ? 1 : 0);
                                 }
                                 // Queued for the event loop, as SendMessage returns only after
                                 // the dialog has closed; called directly it would hold up the
                                 // step that is meant to operate that dialog.
                                 QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4001, BN_CLICKED), 0); });
                             }});
            // The dialog is on screen before its values are in. The arrow cursor marks the end of
            // reading, so both conditions are needed before anything is compared or typed.
            steps.push_back({"row " + n + " filled",
                             [&] { return IsDialog(ForeignModal(dlg), kIpCfgDlg) && ForeignModal(dlg)->cursor().shape() == Qt::ArrowCursor; },
                             [&, i, mac] {
                                 SCOPED_TRACE("row " + std::to_string(rows[i].index));
                                 // Has to come before inDialog, which ends the dialog and so may
                                 // start changing the device.
                                 before[i] = m_dev->State(mac.data());
                                 rows[i].inDialog(ForeignModal(dlg), before[i]);
                             }});
            // The clock jumps only once "Updating..." shows that the set is under way, because a
            // wait that begins after the jump would not be shortened by it.
            if (row.silent)
                steps.push_back({"row " + n + " waiting", [&, i] { return devices[i]->GetStatus() == L"Updating..."; },
                                 [&] { jumped += 61000; }});
            // Status and list cell are both tested since the cell follows by message. For the
            // cancelled row the expected text is empty, so it ends as soon as the dialog is gone
            // and the device is idle.
            steps.push_back({"row " + n + " ended",
                             [&, i] {
                                 ovDevice* d = devices[i];
                                 return !ForeignModal(dlg) && d && !d->IsBusy() && d->GetStatus() == rows[i].status &&
                                        list.GetCellText(d->GetListRow(), COL_STATUS).str() == rows[i].status;
                             },
                             [&, i, mac] {
                                 SCOPED_TRACE("row " + std::to_string(rows[i].index));
                                 rows[i].check(devices[i], before[i], m_dev->State(mac.data()));
                             }});
        }
        // The close is posted, not sent, so this step returns before the question box opens and
        // the next step can answer it.
        steps.push_back({"closing", [] { return true; }, [&] {
                             guitest::Shot(dlg.Widget(), "e2e_ipcfg_main");
                             dlg.PostMessage(WM_CLOSE, 0, 0);
                         }});
        // Applied but unsaved devices: the window asks before it closes.
        steps.push_back({"closing confirmed", [&] { return IsDialog(ForeignModal(dlg), kQuestionBox); },
                         [&] { Click(ForeignModal(dlg), IDOK); }});
        // Returns the name of the step that timed out, or an empty text when the list was
        // completed.
        failed = started.Run(dlg, std::move(steps));
    }
    tick::ResetSource();
    // Deleted after the block above has destroyed the window and the application, and before the
    // file is read below.
    delete logger;
    EXPECT_EQ(failed, "") << "timed out waiting for: " << failed;

    // Only the device that refused the value query was read value by value.
    std::ifstream in(logPath, std::ios::binary);
    const std::wstring log = text::FromUtf16Le(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    int singles = 0;
    // Moving one character past each hit makes the next search find the following entry and not
    // the same one again.
    for (size_t at = 0; (at = log.find(L"Entering OnWMIPConfig: State=12", at)) != std::wstring::npos; ++at) ++singles;
    EXPECT_EQ(singles, 1);
}

} // namespace
