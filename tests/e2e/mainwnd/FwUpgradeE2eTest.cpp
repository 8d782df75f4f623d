// Firmware upgrades started through the real window and its upgrade dialog, against simulated
// devices over real frames: local images fetched from the TFTP service or uploaded to the
// devices' FTP servers, online images from nginx with the test CA, and the failures. Each
// device ends with its Status text and its row released, and the simulator holds what it was
// sent. Needs root.
#include "app/CLangHelper.h"
#include "app/FwDownloadInfo.h"
#include "core/base/ovLogger.h"
#include "core/base/ovSiteConfig.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CFwUpgradeDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/e2e/mainwnd/E2eApp.h"
#include "tests/e2e/mainwnd/E2eEnv.h"
#include "tests/e2e/mainwnd/WindowE2e.h"
#include "tests/fixtures/web/StubHttpServer.h"
#include "tests/fixtures/web/TestWebServer.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// ModalOf compares these with the template of the dialog on top, which is how a step knows that
// its dialog or box has opened.
constexpr unsigned kFwDlg = 1002, kWarnBox = 1017, kQuestionBox = 1018, kErrorBox = 1019;
constexpr wchar_t kPassword[] = L"Factory-8047x";  // the site's factory password: the devices'
constexpr std::uint64_t kJumpMs = 1000000;         // past every limit of a task and a download

std::wstring Text(UINT id) { return CLangHelper::BuiltinText(id); }

// Byte i is the seed plus (i * 7) % 251. With seed 'o' (111), byte 0 is 111, byte 1 is 118 and
// byte 36 is 112, since 252 % 251 is 1. The pattern repeats after 251 bytes, and another seed
// gives other data, so the digest tells which image a device received.
std::string Image(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 251);
    return s;
}

// The window of the run: notes the rediscoveries, the download reports and the devices that
// joined the pending-query list, as the messages are handled.
class WatchedDlg : public CTULExecDlg {
public:
    using CTULExecDlg::CTULExecDlg;
    // The block is read before the base class handles the message, so nothing here relies on it
    // afterwards. The pending list is read after that, so it includes what this message added.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_POLLER) {
            const auto* blk = reinterpret_cast<const CMSGCmdBlk*>(lParam);
            // Other states of the same message, and blocks without a device, do not count as a
            // rediscovery.
            if (blk && blk->m_uState == POLLER_BEGIN && blk->m_pDevice) rediscovered.insert(blk->m_pDevice);
        }
        if (msg == WM_FW_DOWNLOAD_PROGRESS) reports.push_back(static_cast<int>(lParam));
        const LRESULT result = CTULExecDlg::WindowProc(msg, wParam, lParam);
        // The set only grows, so a device that has since left the pending list can still be found
        // by a later check.
        pending.insert(PendingQueries().begin(), PendingQueries().end());
        return result;
    }
    // The pointers serve as keys and are not followed here, so an entry may outlive its device
    // record.
    std::set<ovDevice*> rediscovered, pending;
    std::vector<int> reports;
};

// The modal window now on top, when it is the dialog of that template.
QWidget* ModalOf(unsigned templateId) {
    // Gives null when no modal window is up, when it is hidden, or when it is another dialog.
    // Steps can therefore poll it as their condition and call it again in the act.
    QWidget* m = QApplication::activeModalWidget();
    auto* dlg = m && m->isVisible() ? dynamic_cast<CDialog*>(CWnd::FromWidget(m)) : nullptr;
    return dlg && dlg->GetTemplateId() == templateId ? m : nullptr;
}

std::wstring Control(QWidget* m, UINT id) {
    CWnd* c = CWnd::FromWidget(m)->GetDlgItem(static_cast<int>(id));
    // A control that does not exist gives a text that no message matches, so the comparison fails
    // readably instead of following a null pointer.
    return c ? c->GetWindowText().str() : L"<missing>";
}

// Clicks from the window's loop: what the click opens runs its own loop, not inside the step.
void ClickLater(QWidget* m, UINT id) {
    // The QPointer turns null if the dialog is destroyed before the loop gets to the click, which
    // is then dropped. The id is looked up at that moment too; without such a button nothing is
    // clicked.
    QPointer<QWidget> target(m);
    QTimer::singleShot(0, [target, id] {
        if (!target) return;
        if (CWnd* button = CWnd::FromWidget(target)->GetDlgItem(static_cast<int>(id)))
            QTest::mouseClick(button->Widget(), Qt::LeftButton);
    });
}

// Each test hands RunWindow a function that builds its steps. RunWindow sets env, app and dlg
// before it calls that function and clears them afterwards, so the helpers below that read them
// work only while the window exists. The web server is shared by the suite, while the clock jump
// and the device side belong to a single test.
class FwUpgradeE2e : public e2ewnd::WindowE2e {
protected:
    static void SetUpTestSuite() {
        WindowE2e::SetUpTestSuite();
        // Without the namespace no server is started and s_web stays null. SetUp returns early for
        // a skipped test before it would use the pointer.
        if (!s_ok) return;
        s_web = new TestWebServer("location /fw/ { }\n");
        // Downloads trust the test CA.
        std::ofstream(s_conf, std::ios::app) << "[Hosts]\nCaFile=" << s_web->CaFile() << "\n";
        // The stream above is a temporary, closed at the end of its statement, so the added
        // section is on disk when the configuration is read again.
        ovSiteConfig::Reload();
        s_web->WriteDoc("fw/oxfw200.bin", kServed);
        std::ofstream(s_dir / "img.bin", std::ios::binary) << kLocal;
    }
    static void TearDownTestSuite() {
        delete s_web;
        s_web = nullptr;
        WindowE2e::TearDownTestSuite();
    }
    void SetUp() override {
        WindowE2e::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(s_web->Running()) << s_web->Error();
        // Browse gets this path as its answer, so no file dialog waits for a user.
        CFileDialog::SetAnswerHook([](const CFileDialog&) -> std::optional<std::wstring> {
            return text::FromUtf8((s_dir / "img.bin").string());
        });
    }
    void TearDown() override {
        // The hook and the tick source are set for the whole process, and the source holds this
        // fixture's pointer. Both are taken out before the fixture is destroyed.
        CFileDialog::SetAnswerHook({});
        tick::ResetSource();
        WindowE2e::TearDown();
    }

    // The devices' own addresses for their FTP servers (device i has 192.0.2.(2 + i)).
    bool AddDeviceAddresses(std::initializer_list<int> devices) {
        // Device 2, for example, gets 192.0.2.4. The first command that fails ends the loop with
        // false.
        for (int i : devices)
            if (m_dev->InDev({"ip", "addr", "add", "192.0.2." + std::to_string(2 + i) + "/24", "dev", e2e::kDevIf}) != 0) return false;
        return true;
    }

    // Runs the window until its steps are done and it closed; the name of a step that timed out.
    std::string RunWindow(const std::function<std::vector<e2ewnd::Driver::Step>()>& steps) {
        // Taken before the logger, the environment and the core exist, so that a thread left by
        // any of them shows in the comparison at the end.
        const std::multiset<std::string> threadsBefore = e2ewnd::Threads();
        auto* logger = new ovLogger(1, (s_dir / "tul.log").wstring(), ovLogger::kStampTime, 0xA00000);
        // Five times the real pace, and a jump when a test asks for one.
        const std::uint64_t base = e2ewnd::RealMillis();
        // Two real seconds after the start with a jump of 1000000, the clock reads base + 10000 +
        // 1000000. The driver's deadline uses RealMillis, so neither the pace nor the jump
        // shortens the time the steps have.
        tick::SetSource([this, base] { return base + (e2ewnd::RealMillis() - base) * 5 + m_jump.load(); });
        std::string failed;
        env = e2ewnd::OpenEnv(L"tulp", (s_dir / "xdg" / "TUL").wstring());
        {
            // The inner block destroys the driver, the window and the application, in that order,
            // before the environment they work on is closed.
            E2eApp application(env);
            app = &application;
            application.SetLogger(logger);
            application.LoadSettings();
            application.SetStarted(1);
            EXPECT_TRUE(application.CreateCore());
            // The catalogue is replaced under its lock and before the window exists, so the
            // upgrade dialog finds these records from the start.
            application.LockFwXml();
            *application.GetFwCatalog() = Catalogue();
            application.UnlockFwXml();
            WatchedDlg window(application);
            dlg = &window;
            // steps() is called here, after dlg and app are set. The driver's timer fires only
            // once DoModal runs the loop, and the driver is destroyed before the window it refers
            // to.
            e2ewnd::Driver driver(window, steps());
            application.SetMainWnd(&window);
            window.DoModal();
            application.SetMainWnd(nullptr);
            failed = driver.failed;
            // Closing the window must have released the core by itself; nothing in this function
            // does so.
            EXPECT_EQ(application.GetController(), nullptr);
            // The logger is detached here because it is deleted below, after the environment has
            // closed.
            application.SetLogger(nullptr);
            dlg = nullptr;
            app = nullptr;
        }
        e2ewnd::CloseEnv(env);
        env = nullptr;
        delete logger;
        // Compared once all owners are gone. Because repeats count, one extra thread with a
        // familiar name also fails the check.
        EXPECT_EQ(e2ewnd::Threads(), threadsBefore) << "no job, task or thread left";
        return failed;
    }

    // The catalogue: OX-FW200 from nginx, OX-FX404 an image nginx does not have, OX-FX500 from
    // a server that stalls.
    FwCatalog::Records Catalogue() const {
        // Each record holds an endpoint, one model and one image. The version V5.10(AB.2) is above
        // the V5.00(AB.1) that the simulated devices of these models report, and hardware major 1
        // fits their hw=1.0. Models are written without the hyphen: OXFW200 stands for the
        // device's OX-FW200.
        FwCatalog::Records records;
        auto add = [&](const std::string& endpoint, const wchar_t* model, const wchar_t* path) {
            auto image = std::make_unique<__FWVERSION__>();
            image->ParseVersion(L"V5.10(AB.2)");
            image->SetHwMajorVersion(L"1");
            image->SetFirmwarePath(path);
            auto entry = std::make_unique<OVMODEL>();
            entry->SetName(model);
            entry->m_Images.push_back(std::move(image));
            auto record = std::make_unique<OVDEVICES>();
            record->m_szEndpoint = text::FromUtf8(endpoint);
            record->m_Models.push_back(std::move(entry));
            records.push_back(std::move(record));
        };
        add("https://" + s_web->Address(), L"OXFW200", L"/fw/oxfw200.bin");
        add("https://" + s_web->Address(), L"OXFX404", L"/fw/missing.bin");
        // The same loopback address as the stub server of the failure tests. The first test starts
        // no server there, and none of its devices has this model.
        add("http://" + TestLoopbackAddress(2), L"OXFX500", L"/fw/stalled.bin");
        return records;
    }

    // ---- the steps ----

    ovDevice* Dev(int index) const {
        // Devices are found by the last byte of their MAC, so index 3 is the simulator's device 3.
        // The result is null while the device is not listed. Steps look it up afresh instead of
        // keeping the pointer, since a rescan replaces the records.
        CMainListCtrl& list = dlg->DeviceList();
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (ovDevice* d = list.GetRowDevice(row); d && d->GetMac()[5] == index) return d;
        return nullptr;
    }
    // The device must be in the list: the result of Dev is used without a check.
    std::map<std::string, std::string> State(int index) const { return m_dev->State(Dev(index)->GetMac()); }
    bool Released(const std::vector<int>& devices) const {
        // A device counts as released when it is listed, not busy and its check cell shows image
        // 0. One missing device makes the answer false, so the step goes on waiting.
        for (int i : devices) {
            ovDevice* d = Dev(i);
            if (!d || d->IsBusy() || dlg->DeviceList().GetCellImage(d->GetListRow(), COL_CHECK) != 0) return false;
        }
        return true;
    }

    e2ewnd::Driver::Step Listed(int count) {
        // The row count must match exactly, the main window must be the modal window on top, and
        // each row must show its hardware version. A row whose details are still empty keeps the
        // step waiting. There is no act, so this only holds back the next step.
        return {"every device listed", [this, count] {
                    CMainListCtrl& list = dlg->DeviceList();
                    if (list.GetItemCount() != count || QApplication::activeModalWidget() != dlg->Widget()) return false;
                    for (int row = 0; row < count; ++row)
                        if (list.GetCellText(row, COL_HW).IsEmpty()) return false;
                    return true;
                },
                nullptr};
    }
    // Ticks the devices (only those) and clicks the firmware button.
    e2ewnd::Driver::Step Upgrade(const char* name, std::vector<int> devices, std::function<void()> before = {}) {
        // The condition is true at once, so the step before it has to leave the window ready.
        // `before` runs ahead of the ticks and the click, which lets a test change the
        // surroundings first.
        return {name, [] { return true; }, [this, devices, before] {
                    if (before) before();
                    CMainListCtrl& list = dlg->DeviceList();
                    for (int row = 0; row < list.GetItemCount(); ++row) {
                        const int index = list.GetRowDevice(row)->GetMac()[5];
                        const bool ticked = std::find(devices.begin(), devices.end(), index) != devices.end();
                        // Rows outside the list are set to 0 as well, so ticks from an earlier
                        // step cannot join this upgrade.
                        list.SetCellImage(row, COL_CHECK, ticked ? 1 : 0);
                    }
                    // SendMessage returns only when its handler does, and the handler opens the
                    // upgrade dialog. Sent from the loop, it starts after this step has ended, so
                    // the driver can go on to the dialog.
                    QTimer::singleShot(0, [this] { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4007, BN_CLICKED), 0); });
                }};
    }
    // The upgrade dialog: a local file chosen with Browse (or the online image), the password, OK.
    e2ewnd::Driver::Step Dialog(bool online) {
        return {"upgrade dialog", [] { return ModalOf(kFwDlg) != nullptr; }, [online] {
                    QWidget* m = ModalOf(kFwDlg);
                    // Nothing here switches the mode: the dialog has to come up with the right one
                    // for the ticked devices, 1 for the online image and 0 for a local file.
                    EXPECT_EQ(dynamic_cast<CFwUpgradeDlg*>(CWnd::FromWidget(m))->GetUpgradeMode(), online ? 1 : 0);
                    if (!online) QTest::mouseClick(CWnd::FromWidget(m)->GetDlgItem(4021)->Widget(), Qt::LeftButton);
                    // The password is entered in both modes. Devices set up with another one
                    // refuse it, which the failure test uses.
                    CWnd::FromWidget(m)->GetDlgItem(4024)->SetWindowText(kPassword);
                    ClickLater(m, IDOK);
                }};
    }
    // A box of that template and message, answered with OK.
    e2ewnd::Driver::Step Box(const char* name, unsigned templateId, UINT messageId) {
        return {name, [templateId] { return ModalOf(templateId) != nullptr; }, [templateId, messageId] {
                    QWidget* m = ModalOf(templateId);
                    // The error box has its text in control 4096, the other boxes in 4094. A wrong
                    // text is reported but OK is still clicked, so the run goes on to its later
                    // steps.
                    EXPECT_EQ(Control(m, templateId == kErrorBox ? 4096 : 4094), Text(messageId));
                    ClickLater(m, IDOK);
                }};
    }
    // Each upgrade in these tests shows this notice once its dialog is accepted, and it has to be
    // answered before the upgrade can finish.
    e2ewnd::Driver::Step Firewall() { return Box("firewall notice", kWarnBox, 7266); }
    // The list is kept by value: the step asks long after this call.
    e2ewnd::Driver::Step Ended(const char* name, std::vector<int> devices, std::function<void()> check) {
        return {name, [this, devices] { return Released(devices); }, std::move(check)};
    }
    e2ewnd::Driver::Step Close() {
        // Waits until no dialog or box covers the main window. One that nobody expected stays open
        // and makes this step time out.
        return {"closing", [this] { return QApplication::activeModalWidget() == dlg->Widget(); },
                [this] { dlg->PostMessage(WM_CLOSE, 0, 0); }};
    }

    // The device's image came from this data, from that source.
    void ExpectImage(int index, const std::string& data, const std::string& source) {
        SCOPED_TRACE(index);
        // The state is copied so that [] can be used on it. A key the simulator did not write
        // reads as an empty string and fails the comparison.
        std::map<std::string, std::string> state = State(index);
        EXPECT_EQ(state["fw_sha256"], e2e::Sha256Hex(data));
        EXPECT_EQ(state["fw_source"], source);
        EXPECT_EQ(Dev(index)->GetStatus(), Text(7164));
        // The set holds a device at most once, so 1 here means that it was rediscovered at least
        // once.
        EXPECT_EQ(dlg->rediscovered.count(Dev(index)), 1u) << "discovered again";
    }
    // The per-upgrade copies ("<name>-<tick>") left in the data folder; the image must stay.
    std::vector<std::string> Copies() const {
        // A hyphen anywhere in the file name marks a copy, as in "img.bin-12345". The images
        // themselves therefore have names without one, such as img.bin and oxfw200.bin.
        EXPECT_TRUE(fs::exists(s_dir / "xdg" / "TUL" / "img.bin")) << "the TFTP image stays";
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(s_dir / "xdg" / "TUL"))
            if (e.is_regular_file() && e.path().filename().string().find('-') != std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    }

    static inline TestWebServer* s_web = nullptr;
    static inline const std::string kServed = Image(300000, 'o');
    static inline const std::string kLocal = Image(150000, 'l');
    // Atomic because a step writes it on the window's thread while other threads, such as the
    // poller's, read the clock.
    std::atomic<std::uint64_t> m_jump{0};
    ovEnv* env = nullptr;
    E2eApp* app = nullptr;
    WatchedDlg* dlg = nullptr;
};

// Three upgrades run in one window: a local image to devices 1 to 4, an online image to device 5,
// then the same online image to 6 and 7. The order matters, because the last upgrade needs the
// file that the second one left behind.
TEST_F(FwUpgradeE2e, UpgradesThroughTheDialogReachTheDevices) {
    ASSERT_TRUE(AddDeviceAddresses({2, 3, 4}));
    const std::string ftp = "ftp=1\nftp_port=2121\nfwinfo1=FTP://10.0.0.1:2121/fw/img.bin\n";
    // The values under [device] hold for all seven, and a numbered section overrides them. Device
    // 1 is the only one with firmware V2.10.
    ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, 7,
                                "[device]\nreboot_ms=4000\nhw=1.0\ntype=2\nfirmware=V5.00(AB.1)\n"
                                "[device 1]\nmodel=OX-FW100\nfirmware=V2.10(AB.1)\n"
                                "[device 2]\nmodel=OX-FW100\ntype=1\n" + ftp +
                                "[device 3]\nmodel=OX-FW100\n" + ftp +
                                "[device 4]\nmodel=OX-FW100\nftp_folder=\n" + ftp +
                                "[device 5]\nmodel=OX-FW200\n[device 6]\nmodel=OX-FW200\n[device 7]\nmodel=OX-FW200\n"));
    const fs::path served = s_dir / "xdg" / "TUL" / "oxfw200.bin";
    // Filled by one step and compared by a later one. It is declared in the test's body because
    // the steps run after the function that builds them has returned, so what they capture by
    // reference must live out here.
    struct stat before {};
    const std::string failed = RunWindow([&]() -> std::vector<e2ewnd::Driver::Step> {
        return {
            Listed(7),
            // Local: device 1 fetches by TFTP, 2 to 4 receive an upload to their own address.
            Upgrade("local upgrade", {1, 2, 3, 4}), Dialog(false), Firewall(),
            Ended("local upgrade ended", {1, 2, 3, 4},
                  [&] {
                      ExpectImage(1, kLocal, "tftp://192.0.2.1/img.bin");
                      // Devices 2 and 3 differ only in their type: with type=1 the stored name
                      // loses its extension, with type=2 it is kept.
                      ExpectImage(2, kLocal, "ftp:fw/img");
                      ExpectImage(3, kLocal, "ftp:fw/img.bin");
                      ExpectImage(4, kLocal, "ftp:img.bin");  // no folder fw there: the login folder
                      EXPECT_EQ(dlg->pending.count(Dev(1)), 1u) << "old firmware is queried again";
                      EXPECT_EQ(Copies(), std::vector<std::string>{}) << "the FTP copies gone";
                      guitest::Shot(dlg->Widget(), "e2e_fw_local_done");
                      // Cleared so that the next upgrade's checks count only its own reports.
                      dlg->reports.clear();
                  }),
            // Online: downloaded, then fetched by TFTP.
            Upgrade("online upgrade", {5}), Dialog(true), Firewall(),
            Ended("online upgrade ended", {5},
                  [&] {
                      ExpectImage(5, kServed, "tftp://192.0.2.1/oxfw200.bin");
                      ASSERT_FALSE(dlg->reports.empty());
                      EXPECT_GT(dlg->reports.size(), 2u) << "reports while it downloads";
                      // The last report must be the full 100 percent, with the complete file in
                      // the TFTP folder by then.
                      EXPECT_EQ(dlg->reports.back(), 100);
                      EXPECT_EQ(e2e::ReadAll(served), kServed);
                      ASSERT_EQ(::stat(served.c_str(), &before), 0);
                      dlg->reports.clear();
                  }),
            // Online again, two devices in one job: the image is there already.
            Upgrade("second online upgrade", {6, 7}), Dialog(true), Firewall(),
            Ended("second online upgrade ended", {6, 7},
                  [&] {
                      ExpectImage(6, kServed, "tftp://192.0.2.1/oxfw200.bin");
                      ExpectImage(7, kServed, "tftp://192.0.2.1/oxfw200.bin");
                      // Two devices share the job and the file is already there, so one report of
                      // 100 replaces the series a download gives.
                      EXPECT_EQ(dlg->reports, std::vector<int>{100}) << "a single report";
                      struct stat after {};
                      ASSERT_EQ(::stat(served.c_str(), &after), 0);
                      // Replacing the file would change its inode, and writing into it would
                      // change its time, so the two checks together cover both ways.
                      EXPECT_EQ(after.st_ino, before.st_ino) << "not written again";
                      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
                  }),
            Close(),
        };
    });
    EXPECT_EQ(failed, "") << "timed out waiting for: " << failed;
}

// The failures run from the local ones to those that need a time-out. Devices 1 and 2 meet a
// stopped service, 3 to 5 refuse, 6 falls silent, 7 and 8 ask for a missing image and 9 for one
// that stalls. The clock jumps only at the end, when 6 and 9 are the upgrades still open.
TEST_F(FwUpgradeE2e, FailuresEndWithTheirStatusAndReleaseTheRow) {
    // Device 5 is the only one here with an FTP server, so no other needs an address of its own.
    ASSERT_TRUE(AddDeviceAddresses({5}));
    // The header promises 2500 bytes but the body has 1000, so the download goes on waiting for
    // the other 1500 until its limit.
    StubHttpServer stalled(TestLoopbackAddress(2), "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + Image(1000, 's'), true);
    ASSERT_TRUE(stalled.Listening());
    ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, 9,
                                "[device]\nreboot_ms=4000\nhw=1.0\ntype=2\nfirmware=V5.00(AB.1)\n"
                                "[device 1]\nmodel=OX-FX300\n[device 2]\nmodel=OX-FX300\n"
                                "[device 3]\nmodel=OX-FX310\nfirmware=V4.21(AB.0)\nfault=error\nfault_on=set\nfault_tlv=32\n"
                                "error_text=image rejected\n"
                                "[device 4]\nmodel=OX-FX310\npassword=dev-secret\n"
                                "[device 5]\nmodel=OX-FX310\nftp=1\nftp_port=2121\nftp_password=ftp-only\n"
                                "[device 6]\nmodel=OX-FX310\nfault=silent\nfault_on=set,query\nfault_tlv=32,3\n"
                                "[device 7]\nmodel=OX-FX404\n[device 8]\nmodel=OX-FX404\n[device 9]\nmodel=OX-FX500\n"));
    const std::string failed = RunWindow([&]() -> std::vector<e2ewnd::Driver::Step> {
        return {
            Listed(9),
            // The TFTP service stopped: a box per device, nothing sent.
            Upgrade("upgrade without TFTP", {1, 2}, [&] { e2ewnd::StopTftp(env); }), Dialog(false), Firewall(),
            Box("first TFTP box", kWarnBox, 7224), Box("second TFTP box", kWarnBox, 7224),
            Ended("upgrade without TFTP ended", {1, 2},
                  [&] {
                      for (int i : {1, 2}) {
                          EXPECT_EQ(Dev(i)->GetStatus(), Text(7225));
                          // The text "0" shows that the upgrade stopped before any frame with a
                          // set went out to the device.
                          EXPECT_EQ(State(i)["sets_received"], "0") << "no set sent";
                      }
                      // The service is started again for the upgrades that follow; 0 is the result
                      // of a successful start.
                      EXPECT_EQ(e2ewnd::RestartTftp(env), 0u);
                  }),
            // Refused by the device in three ways; one device falls silent after the set.
            Upgrade("failing upgrades", {3, 4, 5, 6}), Dialog(false), Firewall(),
            Ended("failing upgrades ended", {3, 4, 5},
                  [&] {
                      EXPECT_EQ(Dev(3)->GetStatus(), Text(7165) + L" { image rejected }");
                      EXPECT_EQ(dlg->pending.count(Dev(3)), 1u) << "old firmware is queried again";
                      // A wrong device password has a status text of its own, while a refused FTP
                      // login ends with the general failure text of device 3, without a reason in
                      // braces.
                      EXPECT_EQ(Dev(4)->GetStatus(), Text(7179));
                      EXPECT_EQ(Dev(5)->GetStatus(), Text(7165)) << "FTP login refused";
                      EXPECT_EQ(State(5)["fw_count"], "0");
                      EXPECT_EQ(Copies(), std::vector<std::string>{}) << "the FTP copy gone";
                      // Device 6 never answers, so the step does not wait for it. It stays busy
                      // with the in-progress text until the clock jump further down.
                      EXPECT_TRUE(Dev(6)->IsBusy());
                      EXPECT_EQ(Dev(6)->GetStatus(), Text(7163));
                  }),
            // An image the server does not have.
            Upgrade("missing image", {7, 8}), Dialog(true), Firewall(), Box("not found box", kErrorBox, 7249),
            Ended("missing image ended", {7, 8},
                  [&] {
                      // One missing image gives one box for the job, yet both devices must get the
                      // failure text.
                      for (int i : {7, 8}) EXPECT_EQ(Dev(i)->GetStatus(), Text(7248));
                      guitest::Shot(dlg->Widget(), "e2e_fw_failures");
                  }),
            // A download that stalls, and the silent device: both end at their limits.
            Upgrade("stalled download", {9}), Dialog(true), Firewall(),
            {"download and set waiting", [&] { return stalled.Requests() > 0 && std::atoi(State(6)["fault_hits"].c_str()) > 0; },
             [&] { m_jump = kJumpMs; }},
            Box("timed out box", kErrorBox, 7246),
            Ended("limits reached", {6, 9},
                  [&] {
                      // The row's text is the same as for a missing image; the box tells the two
                      // apart, with message 7246 here and 7249 there.
                      EXPECT_EQ(Dev(9)->GetStatus(), Text(7248));
                      // The silent device ends with a time-out text, different from the one for a
                      // refusal, and it has stored no image.
                      EXPECT_EQ(Dev(6)->GetStatus(), Text(7166));
                      EXPECT_EQ(State(6)["fw_count"], "0");
                  }),
            Close(),
        };
    });
    EXPECT_EQ(failed, "") << "timed out waiting for: " << failed;
}

// Downloads still running when the list is cleared and rescanned, and when the window closes:
// the application ends them, no destroyed device record is touched and no thread stays.
TEST_F(FwUpgradeE2e, DownloadsRunningAtRescanAndCloseEnd) {
    // The body stops 1500 bytes short of the promised length, so each download is still open when
    // the list is cleared or the window closes.
    StubHttpServer stalled(TestLoopbackAddress(2), "HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + Image(1000, 's'), true);
    ASSERT_TRUE(stalled.Listening());
    ASSERT_TRUE(m_dev->StartSim(ODP_SIM, s_conf, 2,
                                "[device]\nhw=1.0\ntype=2\nfirmware=V5.00(AB.1)\n"
                                "[device 1]\nmodel=OX-FX500\n[device 2]\nmodel=OX-FX500\n"));
    const std::string failed = RunWindow([&]() -> std::vector<e2ewnd::Driver::Step> {
        // The empty list has to be seen before the second Listed(2), which the old rows would
        // otherwise satisfy. The last step confirms the close question, so no separate closing
        // step is needed.
        return {
            Listed(2),
            Upgrade("download before the rescan", {1, 2}), Dialog(true), Firewall(),
            {"first download waiting", [&] { return stalled.Requests() == 1; },
             [&] { QTimer::singleShot(0, [&] { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4012, BN_CLICKED), 0); }); }},
            Box("rescan question", kQuestionBox, 7242),
            {"list emptied", [&] { return dlg->DeviceList().GetItemCount() == 0; }, nullptr},
            Listed(2),
            {"new records free", [] { return true; },
             [&] {
                 // These are the records made by the rescan. The abandoned download must not have
                 // marked them busy or written a status into them.
                 for (int i : {1, 2}) {
                     EXPECT_FALSE(Dev(i)->IsBusy());
                     EXPECT_EQ(Dev(i)->GetStatus(), L"");
                 }
             }},
            Upgrade("download before closing", {2}), Dialog(true), Firewall(),
            {"second download waiting", [&] { return stalled.Requests() == 2; },
             [&] { dlg->PostMessage(WM_CLOSE, 0, 0); }},
            Box("close question", kQuestionBox, 7221),
        };
    });
    EXPECT_EQ(failed, "") << "timed out waiting for: " << failed;
    // The first job covers two devices with a single download and the second upgrade adds one
    // more, so two requests are right and a third would mean a repeated download.
    EXPECT_EQ(stalled.Requests(), 2);
}

} // namespace
