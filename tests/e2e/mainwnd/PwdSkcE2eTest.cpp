// The password change and the controller and cloud discovery switches of the real main window,
// offscreen, against simulated devices over real frames: the dialogs filled in as a user would,
// the Status texts as they are set, what the devices took, and which password they answer to
// afterwards. Needs root.
#include "app/CLangHelper.h"
#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/win32/TextCodec.h"
#include "core/base/ovLogger.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/mainwnd/WindowE2e.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using e2ewnd::Driver;
using e2ewnd::RealMillis;
using Step = Driver::Step;

// Template ids that OnModal compares with the id of the open dialog; the other numbers in the
// steps are control ids and toolbar commands.
constexpr unsigned kPwdChangeDlg = 1004, kDiscoveryDlg = 1006, kWarnBox = 1017, kQuestion = 1018;

std::wstring Text(UINT id) { return CLangHelper::BuiltinText(id); }

// The main window, with every Status text recorded as it is set (stored, then posted).
class StatusWindow : public CTULExecDlg {
public:
    using CTULExecDlg::CTULExecDlg;
    // The text is read here, before the message is queued, because by the time the window handles
    // it the device may already hold a later one. Histories are therefore complete sequences,
    // which the checks compare item by item.
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_UPDATE_STATUS && wParam) {
            auto* device = reinterpret_cast<ovDevice*>(wParam);
            const std::wstring status = device->GetStatus();
            std::lock_guard<std::mutex> guard(m_lock);
            // A status that has been cleared is not recorded, so an empty history means that the
            // device showed no text at all.
            if (!status.empty()) m_history[device].push_back(status);
        }
        // The null test keeps a WM_POLLER without a block from matching the initial m_awaited of
        // 0. The flag is raised before the message is forwarded, so the waiter learns of the reply
        // while the block still exists.
        if (msg == WM_POLLER && lParam && lParam == m_awaited.load()) m_replied = true;
        return CTULExecDlg::Post(msg, wParam, lParam);
    }
    // Watches for the block to come back: its request is then over.
    void Await(const CMSGCmdBlk* blk) {
        // Lowered before the new pointer is published; the other way round, a reply arriving in
        // between would be wiped out.
        m_replied = false;
        m_awaited = reinterpret_cast<LPARAM>(blk);
    }
    bool Replied() const { return m_replied.load(); }
    std::vector<std::wstring> History(const ovDevice* device) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Returns a copy, so the caller compares it without the lock. A device without texts gets
        // an empty entry.
        return m_history[device];
    }
    void ClearHistory() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_history.clear();
    }

private:
    std::mutex m_lock;
    std::map<const ovDevice*, std::vector<std::wstring>> m_history;
    // The address serves only for comparison and is never dereferenced, so it may outlive the
    // block.
    std::atomic<LPARAM> m_awaited{0};
    std::atomic<bool> m_replied{false};
};

// The Capabilities list of a device without some TLV types, e.g. "2-33,35-48".
std::string TlvsWithout(std::set<int> left) {
    // Each left-out type closes the run that began at from. With {34} the run 2-33 is written at
    // t=34, from becomes 35, and 35-48 is written at t=49. The loop goes one past the last type,
    // 48, just to close that final run.
    std::string out;
    int from = 2;
    for (int t = 2; t <= 49; ++t) {
        if (t <= 48 && !left.count(t)) continue;
        // Nothing is written for an empty run: with {45, 46} the step t=46 finds from already at
        // 46, and the result is "2-44,47-48". A run of one type is written without a dash.
        if (from < t) out += (out.empty() ? "" : ",") + std::to_string(from) + (t - 1 > from ? "-" + std::to_string(t - 1) : "");
        from = t + 1;
    }
    return out;
}

// Fixture for both operations. Steps are built before the window exists and find it through m_wnd
// and m_app, which are set only while Run is showing it, so the helpers that use them belong
// inside steps.
class OperationsE2e : public e2ewnd::WindowE2e {
protected:
    void TearDown() override {
        // The clock source captures this fixture, so it must be gone before the fixture is. Run
        // resets it as well; this covers leaving Run early.
        tick::ResetSource();
        WindowE2e::TearDown();
    }

    // The window against `count` simulated devices of the scenario: the first scan until every
    // device is read, the steps, then closing. The program's log is kept in m_log.
    void Run(int count, const std::string& scenario, std::vector<Step> steps) {
        ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, count, scenario));
        const fs::path logPath = s_dir / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
        auto* logger = new ovLogger(1, logPath.wstring(), ovLogger::kStampTime, 0xA00000);
        // Ten times the real pace (the scan's periods, the poller, the core's waits), plus every Jump.
        const std::uint64_t base = RealMillis();
        m_jumped = 0;
        // The elapsed real time counts tenfold and the jumps are added as they are: two real
        // seconds and one Jump(61000) give base + 20000 + 61000. The driver's own deadline uses
        // RealMillis and is not affected.
        tick::SetSource([this, base] { return base + (RealMillis() - base) * 10 + m_jumped.load(); });
        // This name is reported if CreateCore fails. Otherwise Run replaces it with the step that
        // timed out, or with an empty string on success.
        std::string failed = "the core";
        {
            // The inner scope destroys the window and the application before the clock is reset
            // and the logger deleted, since both use them until then.
            e2ewnd::WindowApp run(s_dir, logger);
            if (run.App().CreateCore()) {
                StatusWindow dlg(run.App());
                m_wnd = &dlg;
                m_app = &run.App();
                // The row count comes first because AllRead goes through count rows without
                // checking that they are there.
                std::vector<Step> all = {
                    {"first scan", [this, count] { return OnlyMainWindow() && m_wnd->DeviceList().GetItemCount() == count; }, nullptr},
                    {"every device read", [this, count] { return AllRead(count); }, nullptr},
                };
                all.insert(all.end(), steps.begin(), steps.end());
                // Closing is part of the script: the posted WM_CLOSE raises the exit question, and
                // the step after it answers yes, which ends the window's loop and lets Run return.
                all.push_back({"close", [] { return true; }, [this] { m_wnd->PostMessage(WM_CLOSE, 0, 0); }});
                all.push_back(OnModal("exit question", kQuestion, [](CWnd* q) { Press(q, IDOK); }));
                // An act may open a modal window: it runs from the window's loop, not the driver's timer.
                for (Step& step : all)
                    if (step.act) step.act = [act = step.act] { QTimer::singleShot(0, act); };
                failed = run.Run(dlg, all);
                m_wnd = nullptr;
                m_app = nullptr;
            }
        }
        tick::ResetSource();
        delete logger;
        EXPECT_EQ(failed, "") << "timed out waiting for: " << failed;
        std::ifstream in(logPath, std::ios::binary);
        // The log file is UTF-16LE; it is decoded to a wide string so that texts and passwords can
        // be searched for directly.
        m_log = text::FromUtf16Le(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    // Moves the program's clock forward at once, to let a long wait run out. Jumps add up until
    // the next Run sets them back to zero.
    void Jump(std::uint64_t ms) { m_jumped += ms; }

    bool OnlyMainWindow() const {
        QWidget* modal = QApplication::activeModalWidget();
        // The main window is itself run with DoModal, so it may be the active modal widget; that
        // still counts as no dialog open.
        return m_wnd && (!modal || modal == m_wnd->Widget());
    }
    bool AllRead(int count) const {
        CMainListCtrl& list = m_wnd->DeviceList();
        for (int row = 0; row < count; ++row)
            if (list.GetCellText(row, COL_MODEL).IsEmpty() || list.GetCellText(row, COL_FW).IsEmpty()) return false;
        return true;
    }
    static ovDevice* Device(ovCoreFactory* factory, int index) {
        // Simulated device n has the address 02:c1:00:00:00:n, so the last byte alone identifies
        // it, which later checks rely on.
        const BYTE mac[6] = {0x02, 0xc1, 0, 0, 0, static_cast<BYTE>(index)};
        return factory ? factory->FindDeviceByMac(mac) : nullptr;
    }
    ovDevice* Dev(int index) const { return Device(m_app->GetCoreFactory(), index); }
    // What the simulated device itself reports, as opposed to the program's record of it. The
    // device must already be known to the core, because Dev is dereferenced.
    std::map<std::string, std::string> Sim(int index) const { return m_dev->State(Dev(index)->GetMac()); }
    std::vector<std::wstring> History(int index) const { return m_wnd->History(Dev(index)); }

    // Ticks exactly these rows (a busy row keeps its image), then presses the toolbar button.
    Step TickAndPress(std::string name, std::vector<int> indexes, UINT button) {
        // Always ready, so it runs as soon as the previous step has acted. That step should
        // therefore be one that waited for the window to be idle.
        return {std::move(name), [] { return true; }, [this, indexes, button] {
                    CMainListCtrl& list = m_wnd->DeviceList();
                    for (int row = 0; row < list.GetItemCount(); ++row) {
                        ovDevice* d = list.GetRowDevice(row);
                        // Rows are matched by their device and not by position, since the order of
                        // the list need not follow the device numbers.
                        const bool tick = std::any_of(indexes.begin(), indexes.end(), [&](int i) { return Dev(i) == d; });
                        // Image 2 marks a busy row, 1 a ticked one and 0 an unticked one. Rows
                        // outside the list are unticked, which removes ticks left by an earlier
                        // operation.
                        if (list.GetCellImage(row, COL_CHECK) != 2) list.SetCellImage(row, COL_CHECK, tick ? 1 : 0);
                    }
                    m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                }};
    }
    // Acts on the next modal window of the template (not the one acted on before).
    Step OnModal(std::string name, unsigned templ, std::function<void(CWnd*)> act) {
        return {std::move(name),
                [this, templ] {
                    QWidget* modal = QApplication::activeModalWidget();
                    auto* dlg = modal && modal->isVisible() ? dynamic_cast<CDialog*>(CWnd::FromWidget(modal)) : nullptr;
                    // A dialog just answered can remain the active one for a few polls; without
                    // this test the next step for the same template would act on it again.
                    return dlg && dlg->GetTemplateId() == templ && modal != m_lastModal.data();
                },
                [this, act] {
                    m_lastModal = QApplication::activeModalWidget();
                    // The act runs a little later than the readiness check, so the dialog may be
                    // gone by then, and the QPointer is null in that case.
                    if (m_lastModal) act(CWnd::FromWidget(m_lastModal));
                }};
    }
    // A warning box: its message recorded, OK pressed.
    Step Warning(std::string name, std::vector<std::wstring>& into) {
        // The vector is held by reference and filled while the window runs, so it must outlive
        // Run.
        return OnModal(std::move(name), kWarnBox, [&into](CWnd* box) {
            into.push_back(box->GetDlgItem(4094)->GetWindowText().str());
            Press(box, IDOK);
        });
    }
    // Once no dialog is open and none of the devices is held any more: the run's checks, then
    // the Status texts forgotten for the next run.
    Step Settled(std::string name, std::vector<int> indexes, std::function<void()> check) {
        return {std::move(name),
                [this, indexes] {
                    return OnlyMainWindow() &&
                           std::none_of(indexes.begin(), indexes.end(), [&](int i) { return Dev(i)->IsBusy() != 0; });
                },
                [this, check] {
                    check();
                    // Later checks compare whole histories, so each must start from nothing. It is
                    // cleared after the check, which still needs the texts.
                    m_wnd->ClearHistory();
                }};
    }
    static void Press(CWnd* dlg, int id) { QTest::mouseClick(dlg->GetDlgItem(id)->Widget(), Qt::LeftButton); }
    // Replaces whatever the field holds, including a password the dialog filled in itself.
    static void Type(CWnd* dlg, int id, const std::wstring& text) { dlg->GetDlgItem(id)->SetWindowText(text); }

    // The command state a get of TLV 41 leaves when the record holds this password (the poller is
    // kept away meanwhile).
    int GetWith(int index, const std::wstring& password) {
        ovDevice* d = Dev(index);
        d->SetBusy();
        // Fifty real milliseconds are 500 on the program's clock, which leaves a query begun
        // before the busy mark time to end before the passwords change.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Both passwords get the same value, so the result does not depend on which of the two the
        // request is authenticated with. The record keeps them afterwards, so callers must check
        // GetPassword before calling this.
        d->SetPassword(password);
        d->SetNewPassword(password);
        auto* blk = new CMSGCmdBlk;
        blk->m_nCmdBlk = CMD_DISCOVERY;
        blk->m_nCmdIndex = REQ_GET;
        blk->m_uState = POLLER_QUERYDEV;
        blk->m_uMsgId = WM_POLLER;
        blk->m_pDevice = d;
        blk->m_TlvList = {41};
        // Set before the request goes out, so that a state left by an earlier request cannot be
        // taken for this one's result.
        d->SetCmdState(CMDSTATE_PENDING);
        // Must come before InsertReq, or a quick reply could pass before anyone watches for it.
        m_wnd->Await(blk);
        if (!m_app->GetController()->InsertReq(blk)) {
            // A refused block stays with the caller, so it is deleted here; an accepted one comes
            // back through WM_POLLER and belongs to the window.
            delete blk;
            d->ClearBusy();
            return -100;
        }
        // The UI thread waits here, so the block is not handled (nor freed) before it is seen.
        const std::uint64_t until = RealMillis() + 3000;
        while (!m_wnd->Replied() && RealMillis() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Read before the busy mark is cleared, as the poller may then query the device and change
        // the state. If the three seconds ran out, this is whatever state the record holds at that
        // moment.
        const int state = d->GetCmdState();
        d->ClearBusy();
        return state;
    }

    void ExpectNoPassword(std::initializer_list<const wchar_t*> passwords) const {
        // An empty log would let every search below succeed without having looked at anything.
        ASSERT_FALSE(m_log.empty());
        for (const wchar_t* p : passwords) EXPECT_EQ(m_log.find(p), std::wstring::npos) << text::ToUtf8(p);
    }

    StatusWindow* m_wnd = nullptr;
    E2eApp* m_app = nullptr;
    // Becomes null when the widget is destroyed, so a new dialog that happens to get the same
    // address is not mistaken for the old one.
    QPointer<QWidget> m_lastModal;
    std::wstring m_log;
    // Atomic because the clock source reads it from whichever thread asks for the time, while a
    // step adds to it.
    std::atomic<std::uint64_t> m_jumped{0};
};

// ---- the password change ----

struct PwdDevice {
    int index;
    const char* security;  // "none": no TLV 43 nor 44; else the mode 0 to 4
    bool save;             // TLV 34
};
// Every security value appears twice: odd devices have TLV 34 and can save, even ones cannot.
const PwdDevice kPwdDevices[] = {
    {1, "none", true}, {2, "none", false}, {3, "0", true},  {4, "0", false},  {5, "1", true},  {6, "1", false},
    {7, "2", true},    {8, "2", false},    {9, "3", true}, {10, "3", false}, {11, "4", true}, {12, "4", false},
};
// The salt that mode 2 devices start with, both in the scenario and in saltBefore, so that the
// first run can already tell that it changed.
constexpr int kMode2Salt = 77;
// The passwords in order of use: at the start, after Apply & Save, and after Apply. Each run's new
// password is the next run's old one.
const wchar_t kStart[] = L"Start-pass1", kSaved[] = L"Saved-pass2", kApplied[] = L"Apply-pass3";

// Device 2, for instance, gets its model and "tlvs=2-33,35-42,45-48", as it lacks 34, 43 and 44.
// Device 3 gets "mode=0" and no tlvs line, because nothing is left out.
std::string PwdScenario() {
    std::string s = "[device]\npassword=Start-pass1\n";
    for (const PwdDevice& d : kPwdDevices) {
        s += "[device " + std::to_string(d.index) + "]\nmodel=OX-P" + std::to_string(d.index) + "\n";
        std::set<int> without;
        if (!d.save) without.insert(34);
        if (std::string(d.security) == "none") without.insert({43, 44});
        else s += std::string("mode=") + d.security + "\n";
        if (!without.empty()) s += "tlvs=" + TlvsWithout(without) + "\n";
        if (std::string(d.security) == "2") s += "salt=" + std::to_string(kMode2Salt) + "\n";
        if (std::string(d.security) == "4") s += "raw_salt=DevSalt" + std::to_string(d.index) + "xyz\n";
    }
    return s;
}

std::vector<int> AllPwdDevices() {
    std::vector<int> all;
    for (const PwdDevice& d : kPwdDevices) all.push_back(d.index);
    return all;
}

// Changes the password of twelve devices twice in one window, so the second run starts from what
// the first left behind. The locals are captured by reference and must live until Run returns.
TEST_F(OperationsE2e, PasswordChangeInEverySecurityModeWithApplyAndSaveThenApply) {
    std::vector<std::wstring> warnings;
    std::map<int, BYTE> saltBefore;
    for (const PwdDevice& d : kPwdDevices)
        if (std::string(d.security) == "2") saltBefore[d.index] = kMode2Salt;

    // The checks of one run: its texts, the salts, and which password the devices answer to.
    const auto checkRun = [&](bool saved, const wchar_t* before, const wchar_t* now) {
        for (const PwdDevice& d : kPwdDevices) {
            SCOPED_TRACE("device " + std::to_string(d.index));
            const std::string mode = d.security;
            // The later assignments override the earlier ones, so mode 1 wins. In the saving run
            // device 1 shows four texts, device 2, which cannot save, the first two, and device 5
            // only 7169 although it could save.
            std::vector<std::wstring> expected = {Text(7167), Text(7168)};
            if (saved && d.save) expected = {Text(7167), Text(7168), Text(7171), Text(7172)};
            if (mode == "1") expected = {Text(7169)};
            EXPECT_EQ(History(d.index), expected);
            auto sim = Sim(d.index);
            if (mode == "1") {
                EXPECT_EQ(sim["sets_received"], "0") << "mode 1 gets no set";
                // A mode 1 device keeps its old password, so the salt and password checks below do
                // not apply to it.
                continue;
            }
            if (mode == "2") {
                const BYTE salt = Dev(d.index)->GetSalt();
                EXPECT_NE(salt, 0);
                // Every change must bring a fresh salt, and the device must have received the same
                // one. It is kept as the value that the next run has to differ from.
                EXPECT_NE(salt, saltBefore[d.index]);
                EXPECT_EQ(sim["salt"], std::to_string(salt));
                saltBefore[d.index] = salt;
            }
            if (mode == "4") {
                const std::string raw = sim["raw_salt"];
                EXPECT_EQ(raw.size(), 8u) << raw;
                // isalnum is undefined for negative values, hence the cast to unsigned char.
                EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) << raw;
                const auto mine = Dev(d.index)->GetRawSalt();
                EXPECT_EQ(std::string(mine.begin(), mine.begin() + 8), raw);
            }
            // Checked before GetWith, which overwrites the password in the record.
            EXPECT_EQ(Dev(d.index)->GetPassword(), now) << "adopted";
            // The old password is tried first and the new one second, so the record ends up
            // holding the new one, which the next dialog is expected to show.
            EXPECT_EQ(GetWith(d.index, before), CMDSTATE_AUTH_ERROR) << "the old password";
            EXPECT_EQ(GetWith(d.index, now), CMDSTATE_DONE) << "the new password";
        }
    };

    Run(static_cast<int>(std::size(kPwdDevices)), PwdScenario(), {
        TickAndPress("password change, Apply & Save", AllPwdDevices(), 4008),
        OnModal("dialog", kPwdChangeDlg, [&](CWnd* m) {
            EXPECT_EQ(dynamic_cast<CListCtrl*>(m->GetDlgItem(4061))->GetItemCount(), 12);
            Type(m, 4024, kStart);
            Type(m, 4058, kSaved);
            Type(m, 4062, kSaved);
            guitest::Shot(m->Widget(), "e2e_pwd_change_dialog");
            // 4010 applies and saves; the second run presses IDOK, which only applies.
            Press(m, 4010);
        }),
        Warning("7227 after Apply & Save", warnings),
        Settled("Apply & Save done", AllPwdDevices(), [&] {
            EXPECT_EQ(warnings, (std::vector<std::wstring>{Text(7227)}));
            EXPECT_TRUE(m_wnd->UnsavedDevices().empty());
            checkRun(true, kStart, kSaved);
            // The vector is shared by both runs, and the second one compares it as a whole.
            warnings.clear();
        }),
        TickAndPress("password change, Apply", AllPwdDevices(), 4008),
        OnModal("dialog again", kPwdChangeDlg, [&](CWnd* m) {
            // The current password is already filled in from the first run, so only the new one
            // and its repetition are typed.
            EXPECT_EQ(m->GetDlgItem(4024)->GetWindowText().str(), kSaved) << "the head device's adopted password";
            Type(m, 4058, kApplied);
            Type(m, 4062, kApplied);
            Press(m, IDOK);
        }),
        Warning("7186", warnings),
        Warning("7227 after Apply", warnings),
        Settled("Apply done", AllPwdDevices(), [&] {
            EXPECT_EQ(warnings, (std::vector<std::wstring>{L"OX-P2 settings are saved and applied.", Text(7227)}));
            checkRun(false, kSaved, kApplied);
            std::set<int> unsaved;
            // The last byte of the address is the device number.
            for (ovDevice* d : m_wnd->UnsavedDevices()) unsaved.insert(d->GetMac()[5]);
            // Of the odd devices, 5 is absent because mode 1 received no set and so has nothing to
            // save.
            EXPECT_EQ(unsaved, (std::set<int>{1, 3, 7, 9, 11})) << "the applied devices that can save";
            guitest::Shot(m_wnd->Widget(), "e2e_pwd_change_applied");
        }),
    });
    EXPECT_NE(m_log.find(L"workaround wrong password security"), std::wstring::npos);
    ExpectNoPassword({kStart, kSaved, kApplied});
}

// Each device fails at a different point: 1 refuses the set with an error, 2 has another password,
// 3 does not answer the set, and 4 takes the set but refuses the save.
TEST_F(OperationsE2e, PasswordChangeFailures) {
    const std::string scenario =
        "[device]\npassword=Start-pass1\n"
        "[device 1]\nfault=error\nfault_on=set\nfault_tlv=23\nerror_text=password policy\n"
        "[device 2]\npassword=Other-pass9\n"
        "[device 3]\nfault=silent\nfault_on=set\nfault_tlv=23\n"
        "[device 4]\nfault=error\nfault_on=set\nfault_tlv=34\nerror_text=flash busy\n";
    std::vector<std::wstring> warnings;
    Run(4, scenario, {
        TickAndPress("password change", {1, 2, 3, 4}, 4008),
        OnModal("dialog", kPwdChangeDlg, [&](CWnd* m) {
            Type(m, 4024, L"Start-pass1");
            Type(m, 4058, L"Fail-new-4");
            Type(m, 4062, L"Fail-new-4");
            Press(m, 4010);
        }),
        Warning("7227", warnings),
        {"only the silent device left",
         [&] {
             // The clock is moved only when the other three are finished and device 3 is still
             // waiting on its first text, so the jump of 61 seconds ends that one wait and
             // disturbs no other. The emptiness test protects back().
             const std::vector<std::wstring> h = History(3);
             return OnlyMainWindow() && !Dev(1)->IsBusy() && !Dev(2)->IsBusy() && !Dev(4)->IsBusy() && !h.empty() && h.back() == Text(7167);
         },
         [&] { Jump(61000); }},
        Settled("every device released", {1, 2, 3, 4}, [&] {
            // An error text sent by the device is appended to the status in braces.
            EXPECT_EQ(History(1), (std::vector<std::wstring>{Text(7167), Text(7169) + L" { password policy }"}));
            EXPECT_EQ(History(2), (std::vector<std::wstring>{Text(7167), Text(7179)}));
            EXPECT_EQ(History(3), (std::vector<std::wstring>{Text(7167), Text(7170)}));
            EXPECT_EQ(History(4), (std::vector<std::wstring>{Text(7167), Text(7168), Text(7171), Text(7173) + L" { flash busy }"}));
            // Nothing adopted where the set failed: the typed passwords stay.
            for (int i : {1, 2, 3}) {
                EXPECT_EQ(Dev(i)->GetPassword(), L"Start-pass1") << i;
                EXPECT_EQ(Dev(i)->GetNewPassword(), L"Fail-new-4") << i;
            }
            // The set did reach device 2 but was not applied, so the refusal came from the device
            // and not from the program.
            EXPECT_EQ(Sim(2)["sets_received"], "1");
            EXPECT_EQ(Sim(2)["sets_applied"], "0");
            // These requests come after the record checks above because each of them replaces the
            // stored passwords.
            EXPECT_EQ(GetWith(1, L"Start-pass1"), CMDSTATE_DONE) << "device 1 kept its password";
            EXPECT_EQ(GetWith(2, L"Other-pass9"), CMDSTATE_DONE) << "device 2 kept its password";
            // The save failed after the set: the new password stays adopted, and the next
            // request is authenticated with it.
            EXPECT_EQ(Dev(4)->GetPassword(), L"Fail-new-4");
            EXPECT_TRUE(m_wnd->UnsavedDevices().empty());
            // Uses the password from the record itself, so it shows that the adopted value is the
            // one the device answers to.
            EXPECT_EQ(GetWith(4, Dev(4)->GetPassword()), CMDSTATE_DONE);
            EXPECT_EQ(GetWith(4, L"Start-pass1"), CMDSTATE_AUTH_ERROR);
        }),
    });
    ExpectNoPassword({L"Start-pass1", L"Fail-new-4", L"Other-pass9"});
}

// ---- the discovery switches ----

const std::string kSkcScenario =
    "[device]\npassword=Start-pass1\nskyvane=1\nac=auto\n"
    "[device 3]\ntlvs=" + TlvsWithout({45}) + "\n"
    "[device 4]\ntlvs=" + TlvsWithout({45, 46}) + "\n"
    "[device 5]\npassword=Other-pass9\n"
    "[device 6]\nfault=error\nfault_on=set\nfault_tlv=45\nerror_text=cloud locked\n"
    "[device 7]\nfault=error\nfault_on=set\nfault_tlv=45\nerror_text=\n";

// Runs seven operations one after another in a single window over eight devices. The simulators'
// counters are not reset in between, so every sets_received figure is a total since the start. The
// steps only run inside Run at the end; the locals they refer to stay alive until then.
TEST_F(OperationsE2e, DiscoverySwitches) {
    // Opens the dialog over the ticked rows, clicks the toggles, types the password, presses OK
    // and answers the question.
    std::vector<std::vector<std::wstring>> questions;
    // Overwritten by each dialog, so it holds the row count of the latest one.
    int listed = 0;
    // Two clicks turn a switch off and none leaves it unchanged, as the checks below show. The
    // numbers, the password and the answer are captured by value because the steps run long after
    // this call has returned.
    const auto dialog = [&](std::string name, int cloudClicks, int acClicks, const wchar_t* password, int answer) {
        return std::vector<Step>{
            OnModal(name + ": dialog", kDiscoveryDlg,
                    [&listed, cloudClicks, acClicks, password](CWnd* m) {
                        listed = dynamic_cast<CListCtrl*>(m->GetDlgItem(4113))->GetItemCount();
                        for (int i = 0; i < cloudClicks; ++i) QTest::mouseClick(m->GetDlgItem(4111)->Widget(), Qt::LeftButton);
                        for (int i = 0; i < acClicks; ++i) QTest::mouseClick(m->GetDlgItem(4112)->Widget(), Qt::LeftButton);
                        Type(m, 4110, password);
                        // OK has to be enabled first, since a click on a disabled button does
                        // nothing.
                        EXPECT_TRUE(guitest::WaitFor([&] { return m->GetDlgItem(IDOK)->IsWindowEnabled() != FALSE; }));
                        Press(m, IDOK);
                    }),
            OnModal(name + ": question", kQuestion, [&questions, answer](CWnd* q) {
                questions.push_back({q->GetDlgItem(4093)->GetWindowText().str(), q->GetDlgItem(4094)->GetWindowText().str(),
                                     q->GetDlgItem(IDOK)->GetWindowText().str(), q->GetDlgItem(IDCANCEL)->GetWindowText().str()});
                Press(q, answer);
            })};
    };
    const std::vector<std::wstring> updating2 = {Text(7278), Text(7278)};
    std::vector<Step> steps;
    // The order of the add calls is the order in which the steps run.
    const auto add = [&](std::vector<Step> more) { steps.insert(steps.end(), more.begin(), more.end()); };

    // Both switches off on a device with both TLVs, one with the controller's only, one with neither.
    add({TickAndPress("both changed", {1, 3, 4}, 4009)});
    add(dialog("both changed", 2, 2, L"Start-pass1", IDOK));
    add({Settled("both changed: done", {1, 3, 4}, [&] {
        // Each switch is sent as its own set, hence 7278 twice and two sets received, but the
        // outcome is a single text for both. Device 3 lacks TLV 45 and gets just the controller's
        // set.
        EXPECT_EQ(History(1), (std::vector<std::wstring>{Text(7278), Text(7278), Text(7276)}));
        EXPECT_EQ(Sim(1)["sets_received"], "2");
        EXPECT_EQ(Sim(1)["run.skyvane"], "0");
        EXPECT_EQ(Sim(1)["run.ac"], "disable");
        EXPECT_EQ(History(3), (std::vector<std::wstring>{Text(7278), Text(7274)}));
        EXPECT_EQ(Sim(3)["sets_received"], "1");
        EXPECT_EQ(Sim(3)["run.ac"], "disable");
        // With neither TLV there is nothing to send, so this text appears without a preceding
        // 7278.
        EXPECT_EQ(History(4), (std::vector<std::wstring>{L"Not support Configure Controller Discovery and SKC Discovery."}));
        EXPECT_EQ(Sim(4)["sets_received"], "0");
        EXPECT_EQ(questions.back(), (std::vector<std::wstring>{L"Warning!", Text(7258), L"Yes", L"No"}));
        guitest::Shot(m_wnd->Widget(), "e2e_discovery_switched");
    })});

    // Only the controller switch, with a busy row ticked beside it: the busy one is not listed.
    add({{"device 8 taken by another operation", [] { return true; },
          [&] {
              CMainListCtrl& list = m_wnd->DeviceList();
              // Ticked before it becomes busy, so the row is one the user had chosen. WM_SET_BUSY
              // is sent, not posted, so the image can be checked straight away.
              list.SetCellImage(Dev(8)->GetListRow(), COL_CHECK, 1);
              Dev(8)->SetBusy();
              m_wnd->SendMessage(WM_SET_BUSY, reinterpret_cast<WPARAM>(Dev(8)), 0);
              EXPECT_EQ(list.GetCellImage(Dev(8)->GetListRow(), COL_CHECK), 2);
          }},
         TickAndPress("only the controller", {2, 8}, 4009)});
    add(dialog("only the controller", 0, 2, L"Start-pass1", IDOK));
    add({Settled("only the controller: done", {2}, [&] {
        // Device 8 was ticked too, so a count of one shows that the busy row was left out.
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(History(2), (std::vector<std::wstring>{Text(7278), Text(7274)}));
        EXPECT_EQ(Sim(2)["sets_received"], "1");
        EXPECT_EQ(Sim(2)["run.skyvane"], "1");
        EXPECT_EQ(Sim(2)["run.ac"], "disable");
        EXPECT_EQ(Sim(8)["sets_received"], "0");
        // The test took device 8 itself, so it has to release it here. That is also why Settled
        // waits for device 2 alone.
        Dev(8)->MarkAlive();
        Dev(8)->ClearBusy();
        m_wnd->PostMessage(WM_CLEAR_BUSY, reinterpret_cast<WPARAM>(Dev(8)), 1);
    })});

    // Only the cloud switch: the controller-only device is sent nothing and shows no text.
    add({TickAndPress("only the cloud", {2, 3}, 4009)});
    add(dialog("only the cloud", 2, 0, L"Start-pass1", IDOK));
    add({Settled("only the cloud: done", {2, 3}, [&] {
        EXPECT_EQ(History(2), (std::vector<std::wstring>{Text(7278), Text(7272)}));
        // One set from the previous operation plus this one. Device 3 remains at the single set
        // from the first operation.
        EXPECT_EQ(Sim(2)["sets_received"], "2");
        EXPECT_EQ(Sim(2)["run.skyvane"], "0");
        EXPECT_TRUE(History(3).empty());
        EXPECT_EQ(Sim(3)["sets_received"], "1");
    })});

    // A wrong password: both flags back to their copies.
    add({TickAndPress("wrong password", {5}, 4009)});
    add(dialog("wrong password", 2, 2, L"Start-pass1", IDOK));
    add({Settled("wrong password: done", {5}, [&] {
        // Both switches were changed, yet 7278 appears once: after the authentication error the
        // second set is not announced.
        EXPECT_EQ(History(5), (std::vector<std::wstring>{Text(7278), Text(7179)}));
        EXPECT_EQ(Dev(5)->GetSkyvane(), 1u);
        EXPECT_EQ(Dev(5)->GetAcDiscovery(), 1u);
        EXPECT_EQ(Sim(5)["run.skyvane"], "1");
        EXPECT_EQ(Sim(5)["sets_applied"], "0");
    })});

    // The cloud set refused with an Error TLV, with and without text: the new flag is kept.
    add({TickAndPress("cloud refused", {6, 7}, 4009)});
    add(dialog("cloud refused", 2, 0, L"Start-pass1", IDOK));
    add({Settled("cloud refused: done", {6, 7}, [&] {
        EXPECT_EQ(History(6), (std::vector<std::wstring>{Text(7278), Text(7273) + L" { cloud locked }"}));
        EXPECT_EQ(History(7), (std::vector<std::wstring>{Text(7278), Text(7273)}));
        for (int i : {6, 7}) {
            // The record says off while the device still runs with the switch on, because a
            // refusal, unlike a wrong password, does not bring the old flag back.
            EXPECT_EQ(Dev(i)->GetSkyvane(), 0u) << i;
            EXPECT_EQ(Sim(i)["run.skyvane"], "1") << i;
        }
    })});

    // "No" after a mode-2 dialog: the controller flag back to its copy, the cloud flag untouched.
    add({{"a cloud flag apart from its copy", [] { return true; },
          [&] {
              // Leaves the flag at 0 and its copy at 1. If "No" restored the cloud flag as well,
              // it would read 1 in the check below.
              Dev(3)->SetSkyvane(1);
              Dev(3)->SaveSkyvane();
              Dev(3)->SetSkyvane(0);
          }},
         TickAndPress("no", {3}, 4009)});
    add(dialog("no", 0, 1, L"Start-pass1", IDCANCEL));
    add({Settled("no: done", {3}, [&] {
        // The copy is 0 because the first operation switched the controller discovery off on this
        // device.
        EXPECT_EQ(Dev(3)->GetAcDiscovery(), 0u);
        EXPECT_EQ(Dev(3)->IsAcDiscoveryPending(), 1u) << "the marks stay";
        EXPECT_EQ(Dev(3)->GetSkyvane(), 0u);
        EXPECT_TRUE(History(3).empty());
        // Still the one set from the first operation, so answering "No" sent nothing.
        EXPECT_EQ(Sim(3)["sets_received"], "1");
    })});

    Run(8, kSkcScenario, steps);
    ExpectNoPassword({L"Start-pass1", L"Other-pass9"});
}

} // namespace
