// The real main window against simulated devices over real frames, offscreen: renew DHCP,
// reboot, reset, locator LED, explicit save and serial number, one device each, from the toolbar
// through the password dialogs to the Status cell and the device's own state. The reboot time-out
// comes from a jump of the tick clock. Needs root.
#include "core/base/ovLogger.h"
#include "core/base/ovSiteConfig.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/e2e/mainwnd/E2eApp.h"
#include "tests/e2e/mainwnd/E2eEnv.h"
#include "tests/e2e/mainwnd/WindowE2e.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <array>
#include <atomic>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using e2ewnd::AllListed;
using e2ewnd::Driver;
using e2ewnd::RealMillis;
using e2ewnd::RowOf;
using Step = e2ewnd::Driver::Step;

namespace {

constexpr unsigned kPrompt = 1005, kReboot = 1007, kQuestion = 1018;
const std::wstring kFactory = L"Factory-8047x";
// Leaves out TLV 41, the type that the serial number is read with. OX-Serial is the one row
// without a tlvs line.
const std::string kNo41 = "tlvs=2-40,42-48\n";

// One device per row: its number (MAC 02:c1:00:00:00:NN) and its scenario lines.
struct SimRow {
    // The index becomes the section number in the scenario and the last byte of the MAC. The lines
    // must end with a newline, or the next section header would run into them.
    int index;
    const char* model;
    std::string lines;
};
// The number of rows is also the number of devices to simulate and to wait for in the list. The
// two LED rows differ in one type each: OX-Flash lacks TLV 39 and OX-Control lacks TLV 27.
const SimRow kRows[] = {
    // A late answer of 1 ms to every query of TLV 6 counts those queries.
    {1, "OX-Renew-DHCP", "dhcp=1\nfault=late\nfault_ms=1\nfault_on=query\nfault_tlv=6\n" + kNo41},
    {2, "OX-Renew-Static", "dhcp=0\nfault=late\nfault_ms=1\nfault_on=query\nfault_tlv=6\n" + kNo41},
    {3, "OX-Reboot-Back", "reboot_ms=3000\n" + kNo41},
    {4, "OX-Reboot-Never", "reboot_ms=0\n" + kNo41},
    {5, "OX-Reboot-Refused", "password=Other-pass-2\n" + kNo41},
    {6, "OX-Reset", "password=Old-pass-1\n" + kNo41},
    {7, "OX-Locator", "mode=3\n" + kNo41},
    {8, "OX-Flash", "tlvs=2-26,27-38,42-48\n"},
    {9, "OX-Control", "tlvs=2-26,28-39,42-48\n"},
    {10, "OX-Locked-LED", "fault=error\nfault_on=set\nfault_tlv=39\nerror_text=LED locked\n" + kNo41},
    {11, "OX-Save", kNo41},
    {12, "OX-Serial", "serial=SN-E2E-0012\n"},
};

// Joins the rows into one text; row 11 becomes "[device 11]", "model=OX-Save" and its tlvs line.
std::string Scenario() {
    std::string s;
    for (const SimRow& r : kRows) s += "[device " + std::to_string(r.index) + "]\nmodel=" + r.model + "\n" + r.lines;
    return s;
}

// The index goes in as a byte value, so device 12 ends in 0c when written in hex.
std::array<unsigned char, 6> MacOf(int index) { return {0x02, 0xc1, 0, 0, 0, static_cast<unsigned char>(index)}; }

class DeviceActionsE2e : public e2ewnd::WindowE2e {
protected:
    // Asks the simulator anew on each call and returns a copy. Indexing a field that is absent
    // yields an empty string, so a check for a value then fails instead of throwing.
    std::map<std::string, std::string> State(int index) { return m_dev->State(MacOf(index).data()); }
};

// Null while no dialog is up, while it is hidden or while another template is in front, so the
// steps can use it as their waiting condition.
CDialog* ModalDialog(unsigned templ) {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dlg = modal && modal->isVisible() ? dynamic_cast<CDialog*>(CWnd::FromWidget(modal)) : nullptr;
    return dlg && dlg->GetTemplateId() == templ ? dlg : nullptr;
}

void ClickItem(CWnd* dlg, int id) { QTest::mouseClick(dlg->GetDlgItem(id)->Widget(), Qt::LeftButton); }

// The steps of the window through one operation.
class Script {
public:
    explicit Script(CTULExecDlg& dlg) : m_dlg(dlg), m_list(dlg.DeviceList()) {}

    // The row is looked up by model on every call, so no step depends on a row number noted
    // earlier. The model must already be listed.
    ovDevice* Device(const wchar_t* model) { return m_list.GetRowDevice(RowOf(m_dlg, model)); }
    int Row(const wchar_t* model) { return RowOf(m_dlg, model); }
    std::wstring Status(const wchar_t* model) { return m_list.GetCellText(Row(model), COL_STATUS).str(); }
    // Both signs must agree: the device is released and its check cell no longer shows image 2,
    // the state in which Start leaves a row alone.
    bool Idle(const wchar_t* model) { return !Device(model)->IsBusy() && m_list.GetCellImage(Row(model), COL_CHECK) != 2; }

    // Ticks the model's row alone and starts the action (it opens a modal dialog, so from the loop).
    void Start(const wchar_t* model, std::function<void()> action) {
        for (int row = 0; row < m_list.GetItemCount(); ++row)
            if (m_list.GetCellImage(row, COL_CHECK) != 2) m_list.SetCellImage(row, COL_CHECK, row == Row(model) ? 1 : 0);
        // Called directly, the action would not return until its dialog closed, and closing it is
        // the job of the next step.
        QTimer::singleShot(0, std::move(action));
    }
    std::function<void()> Press(UINT button) {
        return [this, button] { m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); };
    }
    std::function<void()> ClickSerialNumber() {
        return [this] {
            // The header lives on the stack, which works because SendMessage returns only after
            // the handler is done with it.
            NMHDR hdr{&m_list, 4027, NM_SNCLICK};
            m_dlg.SendMessage(WM_NOTIFY, 4027, reinterpret_cast<LPARAM>(&hdr));
        };
    }

    // Start, the dialog answered with the password, the Status text awaited, then the checks.
    void Operate(const char* name, const wchar_t* model, std::function<void()> action, unsigned dialog,
                 std::wstring password, std::wstring status, std::function<void()> check = nullptr, std::string shot = "") {
        steps.push_back({name, [this, model] { return Idle(model); }, [this, model, action] { Start(model, action); }});
        steps.push_back({name, [dialog] { return ModalDialog(dialog) != nullptr; }, [dialog, password, shot] {
                             CDialog* dlg = ModalDialog(dialog);
                             if (!shot.empty()) guitest::Shot(dlg->Widget(), shot);
                             dlg->GetDlgItem(4024)->SetWindowText(password);
                             ClickItem(dlg, IDOK);
                         }});
        // The text alone is not enough: a later step may use the same device, so it must be
        // released as well.
        steps.push_back({name, [this, model, status] { return Status(model) == status && Idle(model); },
                         [this, name, check] {
                             if (check) check();
                             guitest::Shot(m_dlg.Widget(), std::string("e2e_status_") + name);
                         }});
    }

    std::vector<Step> steps;

private:
    CTULExecDlg& m_dlg;
    CMainListCtrl& m_list;
};

TEST_F(DeviceActionsE2e, EachActionReachesTheDeviceAndEndsInItsStatusCell) {
    ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, static_cast<int>(std::size(kRows)), Scenario()));
    auto* logger = new ovLogger(1, (s_dir / "tul.log").wstring(), ovLogger::kStampTime, 0xA00000);
    // Five times the real pace; the reboot's 600 s deadline is a jump.
    static std::atomic<std::uint64_t> jumped{0};
    const std::uint64_t base = RealMillis();
    // The clock starts at the real time and then runs five times as fast: 2 s after base it is 10
    // s ahead, and with the jump of 600000 ms it is 610 s ahead. jumped is static, so the lambda
    // needs no capture, and atomic, so a read from another thread is well defined.
    tick::SetSource([base] { return base + (RealMillis() - base) * 5 + jumped.load(); });
    std::string failed;
    {
        ovEnv* env = e2ewnd::OpenEnv(L"tulp", (s_dir / "xdg" / "TUL").wstring());
        E2eApp app(env);
        app.SetLogger(logger);
        app.LoadSettings();
        app.SetStarted(1);
        ASSERT_TRUE(app.CreateCore());
        CTULExecDlg dlg(app);
        CMainListCtrl& list = dlg.DeviceList();
        Script s(dlg);
        auto image = [&](const wchar_t* model, DWORD mask) { return list.GetCellImage(s.Row(model), mask); };
        // The type cell's image while the LED is off; with the LED on the cell shows the image six
        // places further.
        auto ledOffImage = [&](const wchar_t* model) { return DeviceKind(*s.Device(model)); };

        s.steps.push_back({"first scan",
                           [&] {
                               // The main window is itself modal here, so only some other modal
                               // widget holds this step back.
                               QWidget* modal = QApplication::activeModalWidget();
                               return (!modal || modal == dlg.Widget()) && AllListed(dlg, static_cast<int>(std::size(kRows)));
                           },
                           [&] { guitest::Shot(dlg.Widget(), "e2e_actions_listed"); }});
        s.Operate("renew_dhcp", L"OX-Renew-DHCP", s.Press(4002), kPrompt, kFactory, L"Renew IP address successfully", [&] {
            EXPECT_EQ(State(1)["renewals"], "1");
            EXPECT_EQ(State(1)["fault_hits"], "1") << "one query of TLV 6";
        }, "e2e_prompt_one_device");
        // The password is asked for here too, but the query of TLV 6 already settles the outcome
        // and no set follows.
        s.Operate("renew_static", L"OX-Renew-Static", s.Press(4002), kPrompt, kFactory, L"Device is static IP", [&] {
            EXPECT_EQ(State(2)["renewals"], "0");
            EXPECT_EQ(State(2)["sets_received"], "0") << "no set";
            EXPECT_EQ(State(2)["fault_hits"], "1") << "one query of TLV 6";
        });
        s.Operate("locator_on", L"OX-Locator", s.Press(4005), kPrompt, kFactory, L"Locator LED is turned on", [&] {
            EXPECT_EQ(State(7)["locator"], "1");
            EXPECT_EQ(State(7)["run.locator_minutes"], "30");
            EXPECT_EQ(image(L"OX-Locator", COL_TYPE), ledOffImage(L"OX-Locator") + 6);
        });
        // The same button again: it switches off because the step before left the LED on, so these
        // two must keep their order.
        s.Operate("locator_off", L"OX-Locator", s.Press(4005), kPrompt, kFactory, L"Locator LED is disabled", [&] {
            EXPECT_EQ(State(7)["locator"], "0");
            EXPECT_EQ(image(L"OX-Locator", COL_TYPE), ledOffImage(L"OX-Locator"));
        });
        // Without TLV 39 the LED can still be turned on.
        s.Operate("locator_flash", L"OX-Flash", s.Press(4005), kPrompt, kFactory, L"Locator LED is turned on",
                  [&] { EXPECT_EQ(State(8)["locator"], "1"); });
        // Without TLV 27 the window reports the lack of support itself, and the device receives no
        // set.
        s.Operate("locator_control_only", L"OX-Control", s.Press(4005), kPrompt, kFactory, L"Not support Locator LED.",
                  [&] { EXPECT_EQ(State(9)["sets_received"], "0"); });
        // The first set is accepted and the one of TLV 39 is refused. The device's error text
        // appears in braces, and the window must go on treating the LED as off.
        s.Operate("locator_refused", L"OX-Locked-LED", s.Press(4005), kPrompt, kFactory,
                  L"Failed to turn on locator LED { LED locked }", [&] {
                      EXPECT_EQ(State(10)["locator"], "0");
                      EXPECT_EQ(State(10)["sets_received"], "2") << "the minutes, then the control";
                      EXPECT_FALSE(s.Device(L"OX-Locked-LED")->IsLocatorOn());
                      EXPECT_EQ(image(L"OX-Locked-LED", COL_TYPE), ledOffImage(L"OX-Locked-LED"));
                  });
        auto markUnsaved = [&](const wchar_t* model) {
            // The device is looked up when the step runs, as the list is still empty while the
            // steps are being built. model is captured by value because the parameter is gone by
            // then.
            return Step{"mark unsaved", [] { return true; },
                        [&, model] { dlg.SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(s.Device(model)), 0); }};
        };
        // Marked first, so that the empty list afterwards shows that the save removed the entry.
        s.steps.push_back(markUnsaved(L"OX-Save"));
        s.Operate("explicit_save", L"OX-Save", s.Press(4010), kPrompt, kFactory, L"Saving configurations successfully", [&] {
            EXPECT_EQ(State(11)["saves"], "1");
            EXPECT_TRUE(dlg.UnsavedDevices().empty());
        });
        // Must come after the explicit save, whose check expects no unsaved device at all. This
        // mark and the LED turned on next give the reboot something to clear.
        s.steps.push_back(markUnsaved(L"OX-Reboot-Back"));
        s.Operate("locator_before_reboot", L"OX-Reboot-Back", s.Press(4005), kPrompt, kFactory, L"Locator LED is turned on",
                  [&] { EXPECT_EQ(State(3)["locator"], "1"); });
        s.Operate("reboot_back", L"OX-Reboot-Back", s.Press(4003), kReboot, kFactory, L"Reboot completed", [&] {
            EXPECT_EQ(State(3)["reboots"], "1");
            EXPECT_EQ(State(3)["locator"], "0");
            EXPECT_FALSE(s.Device(L"OX-Reboot-Back")->IsLocatorOn());
            EXPECT_EQ(image(L"OX-Reboot-Back", COL_TYPE), ledOffImage(L"OX-Reboot-Back"));
            EXPECT_TRUE(dlg.UnsavedDevices().empty());
        }, "e2e_reboot_dialog");
        // This device has another password than the one typed; a single authentication failure
        // shows that the window does not retry.
        s.Operate("reboot_refused", L"OX-Reboot-Refused", s.Press(4003), kReboot, kFactory, L"Invalid administrator password", [&] {
            EXPECT_EQ(State(5)["reboots"], "0");
            EXPECT_EQ(State(5)["auth_failures"], "1");
        });
        s.Operate("reset", L"OX-Reset", s.Press(4004), kPrompt, L"Old-pass-1", L"Reset configuration to default successfully",
                  [&] { EXPECT_EQ(State(6)["resets"], "1"); });
        // The next prompt for the device offers the factory password.
        std::wstring offered;
        // The locator action serves only to bring up the prompt. Operate does not fit, since the
        // dialog is cancelled and no status follows.
        s.steps.push_back({"prompt after reset", [&] { return s.Idle(L"OX-Reset"); },
                           [&] { s.Start(L"OX-Reset", s.Press(4005)); }});
        s.steps.push_back({"prompt after reset", [] { return ModalDialog(kPrompt) != nullptr; }, [&] {
                               CDialog* prompt = ModalDialog(kPrompt);
                               // Kept for the comparison after the window has closed; it stays
                               // empty if this step is not reached.
                               offered = prompt->GetDlgItem(4024)->GetWindowText().str();
                               ClickItem(prompt, IDCANCEL);
                           }});
        s.Operate("serial_number", L"OX-Serial", s.ClickSerialNumber(), kPrompt, kFactory, L"Retrieve Serial Number successfully",
                  [&] { EXPECT_EQ(list.GetCellText(s.Row(L"OX-Serial"), COL_SN).str(), L"SN-E2E-0012"); });
        // The device keeps answering: once the task is tracking it, the 600 s pass at a stroke.
        s.steps.push_back({"reboot never silent", [&] { return s.Idle(L"OX-Reboot-Never"); },
                           [&] { s.Start(L"OX-Reboot-Never", s.Press(4003)); }});
        s.steps.push_back({"reboot never silent", [] { return ModalDialog(kReboot) != nullptr; }, [&] {
                               CDialog* reboot = ModalDialog(kReboot);
                               reboot->GetDlgItem(4024)->SetWindowText(kFactory);
                               ClickItem(reboot, IDOK);
                           }});
        std::uint64_t setSeen = 0;
        // Waits until the device has counted the reboot, so the delay that follows starts after
        // the request has arrived.
        s.steps.push_back({"reboot never silent", [&] { return State(4)["reboots"] == "1"; }, [&] { setSeen = RealMillis(); }});
        // Two progress posts at the five-fold pace.
        s.steps.push_back({"reboot never silent", [&] { return RealMillis() > setSeen + 2500; }, [&] {
                               EXPECT_EQ(s.Status(L"OX-Reboot-Never"), L"Rebooting...");
                               jumped = 600000;
                           }});
        s.steps.push_back({"reboot never silent", [&] { return s.Status(L"OX-Reboot-Never") == L"Reboot timed out" && s.Idle(L"OX-Reboot-Never"); },
                           [&] {
                               // The count is still one, so no second reboot was sent while
                               // waiting.
                               EXPECT_EQ(State(4)["reboots"], "1");
                               guitest::Shot(dlg.Widget(), "e2e_status_after_every_action");
                               // Posted rather than sent, so this step returns before the window
                               // begins to close.
                               dlg.PostMessage(WM_CLOSE, 0, 0);
                           }});
        Driver driver(dlg, std::move(s.steps));
        // A closing question (a device still held) is answered so that the window ends.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (CDialog* question = ModalDialog(kQuestion)) ClickItem(question, IDOK);
        });
        // Has to run before DoModal, which blocks until the window closes; the timer then fires
        // inside its loop.
        closer.start(200);
        app.SetMainWnd(&dlg);
        dlg.DoModal();
        app.SetMainWnd(nullptr);
        // Copied out because the driver ends with this block, while the check comes after the
        // clean-up.
        failed = driver.failed;
        EXPECT_EQ(offered, kFactory);
        app.SetLogger(nullptr);
        e2ewnd::CloseEnv(env);
    }
    // Done after the block, so the window and the app are gone before the clock drops back to real
    // time. The logger is deleted last, having been detached from the app above.
    tick::ResetSource();
    jumped = 0;
    delete logger;
    // Empty when every step ran; otherwise it names the step whose condition was not met in time.
    EXPECT_EQ(failed, "") << "timed out waiting for: " << failed;
}

} // namespace
