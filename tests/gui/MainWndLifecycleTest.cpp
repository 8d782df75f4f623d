// Start-up, adapter loss, rescan and closing of the main window, run modally as the application
// runs it: the first show only, the refusals, the dialogs open meanwhile, the purge of queued
// replies and the closing order.
#include "app/FwDownloadInfo.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CIPCfgDlg.h"
#include "mainwnd/DeviceCells.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/MainWndFixture.h"
#include "tests/gui/TestEnv.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace mwtest;

namespace {

// Both texts are compared whole, while the adapter and question texts further down are compared by
// their first characters only. A change of a single letter in the window's wording fails the
// start-up tests.
const std::wstring kWarnPort = L"TFTP port 69 is occupied, please close it and restart TUL utility.";
const std::wstring kTftpFailed = L"Unable to start OvTFTP service, TUL utility will closed immediately";

// Each test builds its environment, then the window, then queues steps in a DialogScript, one for
// each dialog it expects, in the order they open. The steps must be queued before Run, because
// DoModal does not return until the window has ended. Anything that has to happen while the window
// lives is therefore done inside a step, and the results are mostly checked after Run from the
// script's record, the call log and the counters in app.
struct Lifecycle : ::testing::Test {
    void SetUp() override {
        // A skip here leaves SetUp at once and the test body does not run, but TearDown still
        // does, which is why it checks app.env before deleting it.
        if (!EnterTestNetwork()) GTEST_SKIP() << "needs root for a network namespace";
        guitest::EnsureApp();
    }
    // The window is a local of the test body and is already gone here, so the pointer to it is
    // cleared before the environment is taken down. This matters for a test that never runs the
    // window modally and so never goes through its closing.
    void TearDown() override {
        app.SetMainWnd(nullptr);
        if (app.env) DeleteTestEnv(app.env);
    }
    // Runs the window as the application does; the script acts on the dialogs it opens.
    INT_PTR Run(CTULExecDlg& dlg) {
        app.SetMainWnd(&dlg);
        return dlg.DoModal();
    }
    static void Cancel(QWidget* d) { ClickButton(d, IDCANCEL); }
    static void Ok(QWidget* d) { ClickButton(d, IDOK); }

    // GoogleTest builds a new fixture object for each test, so log and counters start fresh. Tests
    // that loop over cases share one object and have to reset it themselves.
    TestApp app;
};

// The plain run that the other tests vary. WM_CLOSE is posted, not sent, so it is taken from the
// queue after the step has returned, not handled in the middle of the step while the scan dialog
// is still being cancelled.
TEST_F(Lifecycle, NormalStartScansAndClosesInOrder) {
    app.env = NewTestEnv(true, false);
    CTULExecDlg dlg(app);
    DialogScript script(&dlg);
    script.Then([&](QWidget* scan) {
        EXPECT_EQ(CWnd::FromWidget(scan)->GetWindowText().str(), L"Discovery");
        Cancel(scan);
        dlg.PostMessage(WM_CLOSE, 0, 0);
    });
    Run(dlg);
    // Zero steps left proves that the scan dialog opened; without this check the expectations
    // inside the step could be passed over silently.
    EXPECT_EQ(script.StepsLeft(), 0u);
    // The whole log is compared, so an extra, missing or swapped call fails. The workers stop
    // before the core they use is released, and CreateCore does not appear because only a rescan
    // calls for it.
    EXPECT_EQ(app.log, (std::vector<std::string>{"StartTftpService", "StopTftpService", "StopFwDownloads", "StopWorkers",
                                                 "ReleaseCore"}));
    EXPECT_EQ(app.pollersStarted.load(), 1);
    // Read as hexadecimal, each value is twice the one before, from 0x1 to 0x1000, which makes
    // thirteen separate bits.
    EXPECT_EQ(app.columns, L"1 2 4 8 10 20 40 80 100 200 400 800 1000");
    // TearDown has not run yet, so it is the window's own closing that cleared the pointer.
    EXPECT_EQ(app.mainWnd, nullptr);
}

struct RefusalCase {
    const char* name;
    BOOL portInUse;
    bool serviceRunning;
    DWORD tftpResult;
    std::wstring message;  // empty: no box, the scan runs
    // Counts attempts, not successes: a start that fails still counts 1, and 0 means the window
    // gave up before trying.
    int tftpStarts;
};

class StartupRefusals : public Lifecycle, public ::testing::WithParamInterface<RefusalCase> {};

// In the refusal cases the step only presses OK and posts no WM_CLOSE. That Run returns at all
// shows that the window closes itself after the message.
TEST_P(StartupRefusals, WarnAndClose) {
    const RefusalCase& c = GetParam();
    app.env = NewTestEnv(true, c.serviceRunning);
    app.portInUse = c.portInUse;
    app.tftpResult = c.tftpResult;
    CTULExecDlg dlg(app);
    DialogScript script(&dlg);
    script.Then([&](QWidget* box) {
        guitest::Shot(box, std::string("startup_") + c.name);
        if (c.message.empty()) {
            Cancel(box);
            dlg.PostMessage(WM_CLOSE, 0, 0);
        } else {
            Ok(box);
        }
    });
    Run(dlg);
    ASSERT_EQ(script.Dialogs().size(), 1u);
    if (!c.message.empty()) EXPECT_EQ(script.Dialogs()[0].message, c.message);
    else EXPECT_EQ(script.Dialogs()[0].caption, L"Discovery");
    EXPECT_EQ(app.Calls("StartTftpService"), c.tftpStarts);
    // A refused start still has to release the core exactly once.
    EXPECT_EQ(app.Calls("ReleaseCore"), 1);
}

// A busy port alone does not refuse the start. With portInUse TRUE and no service running, the
// warning comes and nothing is started; with the port busy but the service running, the scan opens
// and StartTftpService is called once. In the third case the port is free and the nonzero result
// alone brings the box.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupRefusals,
    ::testing::Values(RefusalCase{"PortTaken", TRUE, false, 0, kWarnPort, 0},
                      RefusalCase{"PortOfOwnService", TRUE, true, 0, L"", 1},
                      RefusalCase{"ServiceFails", FALSE, false, 1060, kTftpFailed, 1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Lifecycle, NoAdapterSaysSoAndCloses) {
    app.env = NewTestEnv(false, false);
    CTULExecDlg dlg(app);
    DialogScript script(&dlg);
    script.Then(Ok);
    Run(dlg);
    ASSERT_EQ(script.Dialogs().size(), 1u);
    EXPECT_EQ(script.Dialogs()[0].caption, L"Error");
    // Only the first 36 characters are compared, the length of the literal, so number and text
    // must change together. A shorter or empty message fails the comparison without throwing.
    EXPECT_EQ(script.Dialogs()[0].message.substr(0, 36), L"No network adapter is found to run T");
    EXPECT_EQ(app.Calls("StartTftpService"), 0);
    EXPECT_EQ(app.Calls("StopWorkers"), 1);
}

// The window is created without a modal loop, so what it posts stays in the queue and can be
// counted. Two changes from hidden to shown must leave one message in all, whether for start-up or
// for a missing adapter.
TEST_F(Lifecycle, OnlyTheFirstShowStartsUp) {
    app.env = NewTestEnv(true, false);
    TestDlg dlg(app, nullptr);
    dlg.Create(1001, nullptr);
    app.SetMainWnd(&dlg);
    dlg.ShowWindow(SW_HIDE);
    dlg.ShowWindow(SW_SHOW);
    dlg.ShowWindow(SW_HIDE);
    dlg.ShowWindow(SW_SHOW);
    EXPECT_EQ(dlg.RemovePostedMessages(WM_STARTUP, WM_NO_ADAPTER).size(), 1u);
}

// Four dialogs in order: the scan, the rescan question, the adapter error and the question about
// the busy device. The command is sent from a zero timer so that the step returns first; the send
// itself then blocks for as long as the rescan question is open. The second step leaves that
// question unanswered, so the loss arrives while it is still up.
TEST_F(Lifecycle, AdapterLossClosesAnOpenDialogThenAsksForHeldDevices) {
    app.env = NewTestEnv(true, false);
    CTULExecDlg dlg(app);
    DialogScript script(&dlg);
    script.Then([&](QWidget* scan) {
        ovDevice* d = AddDevice(app, DeviceSpec{});
        dlg.AddDeviceRow(d);
        // The busy mark is what brings the fourth dialog; with no device held, closing would have
        // nothing to ask about.
        d->SetBusy();
        Cancel(scan);
        // An open question of the window (the rescan's) when the adapter goes.
        QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4012, BN_CLICKED), 0); });
    });
    script.Then([&](QWidget* question) {
        guitest::Shot(question, "rescan_question");
        dlg.PostMessage(WM_ADAPTER_LOST, 0, 0);
    });
    script.Then(Ok);  // the adapter-loss error over the question
    script.Then(Ok);  // the confirmation for the held device
    Run(dlg);
    ASSERT_EQ(script.Dialogs().size(), 4u);
    EXPECT_EQ(script.Dialogs()[1].message.substr(0, 40), L"TUL utility is going to clear current li");
    EXPECT_EQ(script.Dialogs()[2].message.substr(0, 38), L"The network adapter using for TUL util");
    EXPECT_EQ(script.Dialogs()[3].message.substr(0, 40), L"Some tasks are working in background now");
    EXPECT_EQ(script.Dialogs()[3].width, 432);
    // The question was closed, not answered: no rescan ran.
    EXPECT_EQ(app.Calls("CreateCore"), 0);
    EXPECT_EQ(app.Calls("ReleaseCore"), 1);
}

// The IP configuration dialog refuses Cancel while it waits for the device's values: an adapter
// loss then ends it first, and the window closes after it without touching the freed device.
TEST_F(Lifecycle, AdapterLossWhileTheIpDialogWaitsEndsItThenCloses) {
    app.env = NewTestEnv(true, false);
    CTULExecDlg dlg(app);
    DialogScript script(&dlg);
    script.Then([&](QWidget* scan) {
        ovDevice* d = AddDevice(app, DeviceSpec{});
        dlg.AddDeviceRow(d);
        // The configuration command works on checked rows, so the row gets its check image before
        // the timer sends command 4001.
        dlg.DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, 1);
        Cancel(scan);
        QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4001, BN_CLICKED), 0); });
    });
    script.Then([&](QWidget* ipConfig) {
        EXPECT_EQ(CWnd::FromWidget(ipConfig)->GetWindowText().str(), L"IP Configuration");
        // The reading has taken the device; its values are still to come.
        app.factory->GetDeviceList().GetAt(0)->SetBusy();
        dlg.PostMessage(WM_ADAPTER_LOST, 0, 0);
    });
    script.Then(Ok);  // the adapter-loss error
    script.Then(Ok);  // the question for the device the reading holds
    Run(dlg);
    EXPECT_EQ(script.StepsLeft(), 0u);
    ASSERT_EQ(script.Dialogs().size(), 4u);
    EXPECT_EQ(script.Dialogs()[2].message.substr(0, 38), L"The network adapter using for TUL util");
    // The dialog's global pointer must be cleared when it ends, or a late reply could be passed to
    // a destroyed dialog.
    EXPECT_EQ(g_pIPCfgDlg, nullptr);
    EXPECT_EQ(app.Calls("ReleaseCore"), 1);
}

// WM_ADD_UNSAVED is sent, so the device is already noted when the posted WM_CLOSE is handled. The
// first question is cancelled and the window lives on; the second WM_CLOSE must ask again, and OK
// then ends it. That gives three dialogs, and the single StopTftpService shows that the cancelled
// attempt stopped nothing.
TEST_F(Lifecycle, CloseWithHeldAndUnsavedAsksAndCancelKeepsRunning) {
    app.env = NewTestEnv(true, false);
    CTULExecDlg dlg(app);
    DialogScript script(&dlg);
    script.Then([&](QWidget* scan) {
        DeviceSpec spec;
        spec.tlvs = {34};
        ovDevice* d = AddDevice(app, spec);
        dlg.AddDeviceRow(d);
        d->SetBusy();
        dlg.SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(d), 0);
        Cancel(scan);
        dlg.PostMessage(WM_CLOSE, 0, 0);
    });
    script.Then([&](QWidget* question) {
        Cancel(question);
        dlg.PostMessage(WM_CLOSE, 0, 0);
    });
    script.Then(Ok);
    Run(dlg);
    ASSERT_EQ(script.Dialogs().size(), 3u);
    EXPECT_EQ(script.Dialogs()[1].message.substr(0, 40), L"Some tasks are still working in backgrou");
    EXPECT_EQ(script.Dialogs()[1].width, 432);
    EXPECT_EQ(app.Calls("StopTftpService"), 1);
}

// What the workers post before they stop: replies with their blocks, an upgrade block with
// its name buffer and a progress copy of it, a download job's last message, cell refreshes.
void PostLastWords(TestApp& app, CTULExecDlg& dlg) {
    // Takes the first device, so the list must hold at least one whenever the workers are stopped.
    ovDevice* d = app.factory->GetDeviceList().GetAt(0);
    auto post = [&](UINT msg, CMSGCmdBlk* blk) { dlg.PostMessage(msg, 0, reinterpret_cast<LPARAM>(blk)); };
    post(WM_POLLER, Block(CMD_DISCOVERY, POLLER_QUERYDEV, d));
    post(WM_IPCONFIG, Block(CMD_IPCONFIG, 5, d));
    CMSGCmdBlk* upgrade = dlg.FwUpgrade().NewBlock(d, L"img.bin");
    upgrade->m_uState = 6;
    // The copy is made and posted while the block still belongs to this function; once the
    // original is posted, it is the receiver's and must not be used here.
    post(WM_FWUPGRADE, upgrade->MakeProgressCopy(7));
    post(WM_FWUPGRADE, upgrade);
    FwTargetEntry entry;
    entry.m_Devices.push_back(d);
    FwDownloadInfo* job = FwDownloadInfo::Create(entry, nullptr);
    dlg.PostMessage(WM_FW_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(job), 100);
    FwDownloadInfo* failed = FwDownloadInfo::Create(entry, nullptr);
    failed->m_bFailed = 1;
    dlg.PostMessage(WM_FW_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(failed), 0);
    dlg.PostMessage(WM_UPDATE_STATUS, reinterpret_cast<WPARAM>(d), 0);
    dlg.PostMessage(WM_CLEAR_BUSY, reinterpret_cast<WPARAM>(d), 0);
}

// The hook stays set for both stops, the rescan's and the closing's, so the purge is tried twice.
// That is why the second scan step adds a device again: PostLastWords reads device 0, and the
// rescan has emptied the list.
TEST_F(Lifecycle, RescanAndCloseWithRepliesQueued) {
    app.env = NewTestEnv(true, false);
    CTULExecDlg dlg(app);
    ovDevice* device = nullptr;
    DialogScript script(&dlg);
    script.Then([&](QWidget* scan) {
        device = AddDevice(app, DeviceSpec{});
        dlg.AddDeviceRow(device);
        app.onStopWorkers = [&] { PostLastWords(app, dlg); };
        Cancel(scan);
        QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4012, BN_CLICKED), 0); });
    });
    script.Then(Ok);  // clear and rescan
    script.Then([&](QWidget* scan) {
        EXPECT_EQ(dlg.DeviceList().GetItemCount(), 0);
        EXPECT_TRUE(dlg.UnsavedDevices().empty());
        // Nothing of the old core is left queued (the new scan's thread posts its own).
        EXPECT_FALSE(dlg.PeekMessage(nullptr, WM_POLLER, WM_SN, false));
        // The last argument false only looks and leaves a message in the queue, so the check does
        // not itself do the cleaning it is testing for.
        EXPECT_FALSE(dlg.PeekMessage(nullptr, WM_FW_DOWNLOAD_PROGRESS, WM_FW_DOWNLOAD_PROGRESS, false));
        EXPECT_FALSE(dlg.PeekMessage(nullptr, WM_UPDATE_STATUS, WM_UPDATE_STATUS, false));
        ovDevice* again = AddDevice(app, DeviceSpec{});
        dlg.AddDeviceRow(again);
        Cancel(scan);
        dlg.PostMessage(WM_CLOSE, 0, 0);
    });
    Run(dlg);
    EXPECT_EQ(script.StepsLeft(), 0u);
    // The rescan stops downloads and workers, releases the old core and creates a new one, but
    // leaves the TFTP service alone: it starts once and stops only at the closing.
    EXPECT_EQ(app.log, (std::vector<std::string>{"StartTftpService", "StopFwDownloads", "StopWorkers", "ReleaseCore",
                                                 "CreateCore", "StopTftpService", "StopFwDownloads", "StopWorkers",
                                                 "ReleaseCore"}));
    EXPECT_EQ(app.pollersStarted.load(), 2);
}

// No scan without a whole core, nor on an adapter that was lost while the old core stopped
// (its message went with the purge).
TEST_F(Lifecycle, RescanWithoutAWholeCoreOrAdapterSaysSoAndCloses) {
    for (const bool adapterLost : {false, true}) {
        SCOPED_TRACE(adapterLost ? "adapter lost" : "core fails");
        // Both cases run in one fixture object, so the last case's environment is deleted here and
        // the log and counter below are reset; TearDown deletes only the final one.
        if (app.env) DeleteTestEnv(app.env);
        app.env = NewTestEnv(true, false);
        app.log.clear();
        app.pollersStarted = 0;
        app.createFails = !adapterLost;
        app.onStopWorkers = nullptr;
        CTULExecDlg dlg(app);
        DialogScript script(&dlg);
        script.Then([&](QWidget* scan) {
            Cancel(scan);
            if (adapterLost)
                app.onStopWorkers = [&] {
                    // The adapter goes while the workers are being stopped, so the message posted
                    // next is purged with the old replies. The window can only notice the loss by
                    // checking the adapter itself before scanning. The hook is set after the first
                    // scan has opened, so the start-up still finds the adapter.
                    CloseTestAdapter(app.env);
                    dlg.PostMessage(WM_ADAPTER_LOST, 0, 0);
                };
            QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4012, BN_CLICKED), 0); });
        });
        script.Then(Ok);
        script.Then(Ok);
        Run(dlg);
        // The hook refers to this round's window, which is destroyed at the end of the round.
        app.onStopWorkers = nullptr;
        ASSERT_EQ(script.Dialogs().size(), 3u);
        EXPECT_EQ(script.Dialogs()[2].caption, L"Error");
        EXPECT_EQ(script.Dialogs()[2].message.substr(0, 38), L"The network adapter using for TUL util");
        EXPECT_EQ(app.pollersStarted.load(), 1) << "no second scan";
        // Creating the core is tried once in both cases; what must not follow is a second scan.
        EXPECT_EQ(app.Calls("CreateCore"), 1);
    }
}

} // namespace

namespace {

TEST_F(Lifecycle, NoticesShowWhileTheServiceStartsAndWhileClosing) {
    app.env = NewTestEnv(true, false);
    std::vector<std::wstring> starting, closing;
    // The hooks run inside the service calls, so they record the notices on screen at that very
    // moment. By the time Run returns both notices are gone, so they could not be checked
    // afterwards.
    app.onStartTftp = [&] { starting = NoticeTexts(); };
    app.onStopTftp = [&] { closing = NoticeTexts(); };
    CTULExecDlg dlg(app);
    DialogScript script(&dlg);
    script.Then([&](QWidget* scan) {
        Cancel(scan);
        dlg.PostMessage(WM_CLOSE, 0, 0);
    });
    Run(dlg);
    EXPECT_EQ(starting, (std::vector<std::wstring>{L"Initializing Orvex TFTP service"}));
    EXPECT_EQ(closing, (std::vector<std::wstring>{L"Closing TUL"}));
    EXPECT_TRUE(NoticeTexts().empty());
}

struct SetupCase {
    const char* name;
    bool confirm;
};

class InitialSetup : public Lifecycle, public ::testing::WithParamInterface<SetupCase> {};

// A started value of 0 puts the setup dialog before the scan. Either ending sets it to 1, so the
// setup is not asked for again, but only OK stores the adapter: "tulmw0" after Go, an empty name
// after Escape.
TEST_P(InitialSetup, ComesAfterTheServiceAndSetsStarted) {
    app.env = NewTestEnv(true, false);
    app.started = 0;
    CTULExecDlg dlg(app);
    DialogScript script(&dlg);
    script.Then([&](QWidget* setup) {
        EXPECT_EQ(app.Calls("StartTftpService"), 1);
        guitest::Shot(setup, std::string("initial_setup_") + GetParam().name);
        if (GetParam().confirm) Ok(setup);
        else QTest::keyClick(setup, Qt::Key_Escape);
    });
    script.Then([&](QWidget* scan) {
        Cancel(scan);
        dlg.PostMessage(WM_CLOSE, 0, 0);
    });
    Run(dlg);
    ASSERT_EQ(script.Dialogs().size(), 2u);
    EXPECT_EQ(script.Dialogs()[0].caption, L"Initial Setup");
    EXPECT_EQ(script.Dialogs()[1].caption, L"Discovery");
    EXPECT_EQ(app.started, 1);
    EXPECT_EQ(app.adapter, GetParam().confirm ? L"tulmw0" : L"");
}

INSTANTIATE_TEST_SUITE_P(Endings, InitialSetup, ::testing::Values(SetupCase{"Go", true}, SetupCase{"Closed", false}),
                         [](const auto& i) { return std::string(i.param.name); });

// The settings are confirmed unchanged, yet the listed device must receive the 25 minutes. The
// second device is known to the core but has no row, so it keeps its 3.
TEST_F(Lifecycle, SettingsGiveTheMinutesToEveryListedDevice) {
    app.env = NewTestEnv(true, false);
    app.minLocator = 25;
    CTULExecDlg dlg(app);
    ovDevice* listed = nullptr;
    ovDevice* unlisted = nullptr;
    DialogScript script(&dlg);
    script.Then([&](QWidget* scan) {
        listed = AddDevice(app, DeviceSpec{});
        dlg.AddDeviceRow(listed);
        DeviceSpec other;
        other.index = 2;
        unlisted = AddDevice(app, other);
        unlisted->SetLocatorMinutes(3);
        Cancel(scan);
        QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4013, BN_CLICKED), 0); });
    });
    script.Then([&](QWidget* settings) {
        guitest::Shot(settings, "main_settings");
        Ok(settings);
        // The About dialog serves as a stopping point after the settings have taken effect and
        // before the close. The minutes have to be read there, because closing releases the core
        // and the device pointers must not be used after Run.
        QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4028, BN_CLICKED), 0); });
    });
    DWORD listedMinutes = 0, unlistedMinutes = 0;
    script.Then([&](QWidget* about) {
        listedMinutes = listed->GetLocatorMinutes();
        unlistedMinutes = unlisted->GetLocatorMinutes();
        Ok(about);
        dlg.PostMessage(WM_CLOSE, 0, 0);
    });
    Run(dlg);
    ASSERT_EQ(script.Dialogs().size(), 3u);
    EXPECT_EQ(app.minLocator, 25u);
    EXPECT_EQ(app.adapter, L"tulmw0");
    EXPECT_EQ(listedMinutes, 25u);
    EXPECT_EQ(unlistedMinutes, 3u);
}

// The TFTP service answers on the adapter's address: another adapter starts it anew there, the
// same one leaves it; a failed start says so and closes as at start-up.
TEST_F(Lifecycle, AnotherAdapterInTheSettingsRestartsTheTftpService) {
    struct Case {
        const char* name;
        const wchar_t* pick;
        DWORD result;
        // Includes the start made at start-up, so 1 means no restart and 2 means one.
        int starts;
        std::wstring box;
    };
    const Case cases[] = {
        {"same adapter", L"tulmw0", 0, 1, L""},
        {"another adapter", L"tulmw1", 0, 2, L""},
        {"another adapter, service fails", L"tulmw1", 1053, 2, kTftpFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (app.env) DeleteTestEnv(app.env);
        app.env = NewTestEnv(true, false);
        app.log.clear();
        app.tftpResult = 0;
        CTULExecDlg dlg(app);
        DialogScript script(&dlg);
        script.Then([&](QWidget* scan) {
            Cancel(scan);
            // Set only once the scan is open, when the start-up's own start has already succeeded,
            // so that only the restart fails.
            app.tftpResult = c.result;
            QTimer::singleShot(0, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(4013, BN_CLICKED), 0); });
        });
        script.Then([&](QWidget* settings) {
            auto* combo = qobject_cast<QComboBox*>(CWnd::FromWidget(settings)->GetDlgItem(4069)->Widget());
            ASSERT_NE(combo, nullptr);
            // findText gives -1 for a name that is not in the list, which would clear the
            // selection, so the test environment must offer both adapters.
            combo->setCurrentIndex(combo->findText(QString::fromWCharArray(c.pick)));
            Ok(settings);
            // In the failing case no WM_CLOSE is posted: the window has to close itself once the
            // box is answered.
            if (c.box.empty()) dlg.PostMessage(WM_CLOSE, 0, 0);
        });
        if (!c.box.empty()) script.Then([&](QWidget* box) { Ok(box); });
        Run(dlg);
        EXPECT_EQ(script.StepsLeft(), 0u);
        EXPECT_EQ(app.Calls("StartTftpService"), c.starts);
        // The new adapter is kept even when the service fails to start on it.
        EXPECT_EQ(app.adapter, c.pick);
        if (!c.box.empty()) {
            ASSERT_EQ(script.Dialogs().size(), 3u);
            EXPECT_EQ(script.Dialogs()[2].message, c.box);
        }
    }
}

} // namespace
