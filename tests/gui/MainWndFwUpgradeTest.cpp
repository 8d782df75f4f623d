// The firmware upgrade of the main window without a network: the button's checks and the dialog,
// the reply state machine state by state (the TFTP and FTP sets, the end and its results,
// refused queues, the upgrade task's reports), and the online download's messages.
#include "app/CTULExecCore.h"
#include "app/FwDownloadInfo.h"
#include "core/base/TulLog.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/FwUpgradeOperation.h"
#include "platform/inet/CInternetException.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/netns/PrivateNetns.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/LoggedWindow.h"
#include "tests/gui/MainWndFixture.h"
#include "tests/gui/TestEnv.h"

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace mwtest;
namespace fs = std::filesystem;

namespace {

// Template ids that a script step waits for before it acts. Record also compares with kErrorBox,
// because the error box keeps its title and message in controls two ids higher than the warning
// box does.
constexpr unsigned kFwDlg = 1002, kWarnBox = 1017, kErrorBox = 1019;
constexpr UINT kBrowse = 4021;
// Made of the adapter's address from Network() and the name of the image that SetUp writes, so a
// change to either one has to be repeated here or the comparisons of GetFwFile() fail.
const std::wstring kTftpImage = L"tftp://192.0.2.1/img.bin";

// The test's namespace with the adapter "tulmw0" at 192.0.2.1, made once.
bool Network() {
    // A function-local static runs its initialiser once per process, so later tests reuse the
    // first outcome, a failure included. The && leaves the address out when the namespace could
    // not be entered.
    static const bool ok = EnterTestNetwork() && testnet::AddAddress("tulmw0", "192.0.2.1/24");
    return ok;
}

// A file that cannot be opened reads as an empty string, so a missing image or copy shows up as a
// failed comparison with kImage and not as an exception.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring Builtin(UINT id) { return CLangHelper::BuiltinText(id); }

// The defaulted comparison covers the template as well as both texts, so comparing whole vectors
// of boxes also checks how many boxes opened, in which order, and whether each was a warning or an
// error box.
struct Box {
    unsigned templateId;
    std::wstring title, message;
    friend bool operator==(const Box&, const Box&) = default;
};

// Plays the core for the window's upgrade handler. A block goes in through Reply, the handler runs
// at once, and what it queued comes out of the recorder; the At... helpers chain such rounds up to
// a chosen state. A block returned by a helper belongs to the test until it is handed back, and
// one that is not handed back has to be deleted by the test.
class FwOp : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before anything is created. GoogleTest still calls TearDown
        // afterwards, which then meets a null dlg and an empty data path.
        if (!Network()) GTEST_SKIP() << "needs root for a network namespace";
        // The second argument decides whether the TFTP service is available to the upgrade; the
        // test of the stopped service makes its environment with false there. The environment is
        // stored before the window opens because the window gets it through app.GetEnv().
        app.env = NewTestEnv(true, true);
        dlg = OpenWindow(app);
        core.SetMainWnd(dlg.get());
        core.SetEnv(app.env);
        SetTulLogger(&logger);
        data = text::ToUtf8(CTULExecCore::GetDataFolder());
        fs::create_directories(data);
        // The temporary stream is closed at the end of this statement, so the whole image is on
        // disk before a test copies or compares it.
        std::ofstream(data / "img.bin", std::ios::binary) << kImage;
    }
    // The hook and the logger are reached from outside the fixture, so they are unset before its
    // members go away. Both application objects forget the window before it is destroyed, and the
    // environment is deleted after the window that uses it. The error_code overload keeps a failed
    // clean-up of the folder from throwing.
    void TearDown() override {
        CFileDialog::SetAnswerHook({});
        SetTulLogger(nullptr);
        app.SetMainWnd(nullptr);
        core.SetMainWnd(nullptr);
        core.SetEnv(nullptr);
        dlg.reset();
        DeleteTestEnv(app.env);
        std::error_code ec;
        fs::remove_all(data, ec);
    }

    // A listed device of the upgrade: TLVs 29, 30, 32 and the password phases' 43 and 44.
    ovDevice* Listed(int index, DWORD type = 2, std::vector<odp_type_t> tlvs = {4, 29, 30, 32, 33, 43, 44}) {
        DeviceSpec spec;
        // The index becomes the last byte of the MAC, which is why tests that list several devices
        // keep counting it up, also from one case to the next. The returned record stays owned by
        // the factory's list.
        spec.index = index;
        spec.type = type;
        spec.tlvs = std::move(tlvs);
        ovDevice* d = AddDevice(app, spec);
        d->SetPassword(L"admin-pw");  // the upgrade dialog's pre-filled password
        EXPECT_EQ(dlg->AddDeviceRow(d), 1);
        return d;
    }
    // The image of the check column is the tick itself: 1 is ticked, 0 is what the button test
    // writes to untick, and 2 is what a device shows once its upgrade has begun.
    void Tick(ovDevice* d) { dlg->DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, 1); }
    int TickImage(ovDevice* d) { return dlg->DeviceList().GetCellImage(d->GetListRow(), COL_CHECK); }

    // Hands the block back as the core posts it; what the window queued meanwhile.
    std::vector<CMSGCmdBlk*> Reply(CMSGCmdBlk* blk) {
        // SendMessage returns after the handler has finished, including any modal box it opened,
        // so a script has to be in place before this call. The handler takes over the block; a
        // caller may go on using it only if the same block is returned from the recorder.
        dlg->SendMessage(WM_FWUPGRADE, 0, reinterpret_cast<LPARAM>(blk));
        return app.Recorder()->Take();
    }
    // The one block queued in reply (null, and a failure, otherwise).
    CMSGCmdBlk* Next(CMSGCmdBlk* blk) {
        std::vector<CMSGCmdBlk*> queued = Reply(blk);
        EXPECT_EQ(queued.size(), 1u);
        // Surplus blocks are deleted because the caller receives just the first one; the test has
        // already failed at this point, but it goes on without leaking them.
        for (size_t i = 1; i < queued.size(); ++i) delete queued[i];
        return queued.empty() ? nullptr : queued[0];
    }
    // A new upgrade of the image walked through BEGIN and a mode-0 password phase to its
    // information query.
    CMSGCmdBlk* AtInfoQuery(ovDevice* d, const std::wstring& file = L"img.bin") {
        CMSGCmdBlk* blk = Next(dlg->FwUpgrade().NewBlock(d, file));
        if (!blk) return nullptr;
        // This answer has to come after the first reply, since BEGIN resets the stored value to
        // 0xFFFF. With 0 the salt query is left out, so two replies reach the information query:
        // BEGIN gives the cipher query, and its answer gives the information query. A value such
        // as 0x0101 needs a third reply.
        d->SetPwdSecurity(0x0000);
        return Next(blk);
    }
    // The device's answer to the information query: both texts.
    static void Source(ovDevice* d, const std::string& info) {
        // Which of the two texts is read depends on the model and on the TLVs the device lists.
        // Setting both makes the answer the same whichever one the handler picks.
        d->SetFwUpgradeInfo1(info);
        d->SetFwUpgradeInfo2(info);
    }
    // ... and on to the upgrade set from that answer.
    CMSGCmdBlk* AtSet(ovDevice* d, const std::string& info, const std::wstring& file = L"img.bin") {
        CMSGCmdBlk* blk = AtInfoQuery(d, file);
        if (!blk) return nullptr;
        Source(d, info);
        return Next(blk);
    }
    // The upgrade task's last hand-back with the device's command state.
    std::vector<CMSGCmdBlk*> Final(CMSGCmdBlk* blk, int cmdState) {
        // The block only says that the task is over; the outcome is read from the device's command
        // state, so both have to be set before the block is handed back.
        blk->m_uState = FWUPGRADE_END;
        blk->m_pDevice->SetCmdState(cmdState);
        return Reply(blk);
    }
    // The messages posted to the window so far, taken out of its queue.
    std::vector<PostedMessage> Posted() { return dlg->RemovePostedMessages(WM_TUL_FIRST, WM_TUL_LAST); }
    // The device's releases: every WM_CLEAR_BUSY posted for it.
    int Releases(const ovDevice* d) { return dlg->PostCount(WM_CLEAR_BUSY, d); }
    // These messages carry the device pointer in wParam. The list comes from Posted(), which
    // empties the queue, so a test that calls Posted() just before a step counts that step's
    // messages alone. Releases() asks the window's own record of posts and is not affected by such
    // a call.
    static int Count(const std::vector<PostedMessage>& posted, UINT msg, const ovDevice* d) {
        return static_cast<int>(std::count_if(posted.begin(), posted.end(), [&](const PostedMessage& m) {
            return m.message == msg && m.wParam == reinterpret_cast<WPARAM>(d);
        }));
    }
    // A copy is named after the file on the device, followed by a hyphen and a suffix. Searching
    // for "img.bin" therefore finds "img.bin-..." but not the image itself, and searching for
    // "img" does not find copies of "img.bin".
    std::vector<fs::path> CopiesOf(const std::string& name) const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().filename().string().starts_with(name + "-")) found.push_back(e.path());
        return found;
    }
    // Acts on the modal boxes as they come, recording each.
    guitest::ModalScript::Action Record(unsigned templateId) {
        // The template id is captured by value because the action runs after Record has returned.
        // The texts are read before Return is pressed, as the key closes the box. For the warning
        // box the controls are 4093 and 4094, for the error box 4095 and 4096.
        return [this, templateId](QWidget* m) {
            boxes.push_back({templateId, ControlText(m, 4093 + (templateId == kErrorBox ? 2 : 0)),
                             ControlText(m, 4094 + (templateId == kErrorBox ? 2 : 0))});
            QTest::keyClick(m, Qt::Key_Return);
        };
    }

    // 70009 bytes with an ending that differs from the rest, so a copy that was cut short or lost
    // its tail does not compare equal.
    const std::string kImage = std::string(70000, 'i') + "the image";
    // Declared before dlg and so destroyed after it: the window holds a reference to this object,
    // and the device records belong to the factory in here.
    TestApp app;
    CTULExecCore core;  // the dialog's application object: its catalogue, adapter and owner
    std::unique_ptr<TestDlg> dlg;
    CapturingLogger logger;
    fs::path data;
    std::vector<Box> boxes;
};

// ---- the button ----

TEST_F(FwOp, TheButtonOpensNoDialogForDevicesThatDoNotBelongTogether) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> ticked;  // model, hardware version
        UINT message;
    };
    // The devices must agree in model, compared with case, and in hardware version: "WX520" with
    // "wx520" ends in text 7192, and equal models with 1.0 and 2.0 end in 7264. An upgrade dialog
    // opening instead would leave the script's warning step undone.
    const Case cases[] = {
        {"none ticked", {}, 7184},
        {"the model's case differs", {{"WX520", "1.0"}, {"wx520", "1.0"}}, 7192},
        {"another hardware generation", {{"WX520", "1.0"}, {"WX520", "2.0"}}, 7264},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        std::vector<ovDevice*> devices;
        for (const auto& [model, hw] : c.ticked) {
            ovDevice* d = Listed(++index);
            d->SetModel(model);
            d->SetHwVersion(hw);
            Tick(d);
            devices.push_back(d);
        }
        // Keeps the list from being empty in the first case, so that case tests a list without
        // ticks and not a window without devices.
        Listed(++index);  // not ticked
        guitest::ModalScript script;
        script.Then(kWarnBox, Record(kWarnBox));
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4007, BN_CLICKED), 0);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(boxes, (std::vector<Box>{{kWarnBox, L"Warning!", Builtin(c.message)}}));
        for (ovDevice* d : devices) {
            EXPECT_FALSE(d->IsBusy()) << "no device taken";
            // The devices stay listed for the next case, so their ticks have to go or they would
            // be counted among its devices.
            dlg->DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, 0);
        }
    }
}

// Two rounds run over the same devices, first with a queue that accepts and then with one that
// refuses. The first round therefore has to leave the devices free and ticked, and the window
// without a running upgrade, before the second click.
TEST_F(FwOp, LocalUpgradeQueuesAnUpgradeOfTheTickedDevicesAndARefusedOneEndsAtOnce) {
    // The chosen file lies in a subfolder, so a local.bin directly in the data folder can only
    // have come from the copy made by the dialog.
    fs::create_directories(data / "home");
    std::ofstream(data / "home" / "local.bin", std::ios::binary) << kImage;
    CFileDialog::SetAnswerHook([this](const CFileDialog&) -> std::optional<std::wstring> {
        return text::FromUtf8((data / "home" / "local.bin").string());
    });
    ovDevice* first = Listed(1);
    // The unticked device sits between the two ticked ones, which shows that the blocks follow the
    // ticks and keep the order of the rows.
    Listed(2);
    ovDevice* third = Listed(3);
    Tick(first);
    Tick(third);
    for (const bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "refused" : "queued");
        boxes.clear();
        app.Recorder()->SetRefusing(refusing);
        guitest::ModalScript script;
        script.Then(kFwDlg, [this](QWidget* m) {
            guitest::Shot(m, "fw_main_dialog_local");
            ClickButton(m, kBrowse);
            ClickButton(m, IDOK);
        });
        script.Then(kWarnBox, Record(kWarnBox));
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4007, BN_CLICKED), 0);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(boxes.size(), 1u) << "the firewall notice";
        std::vector<CMSGCmdBlk*> queued = app.Recorder()->Take();
        if (refusing) {
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(logger.Has(L"[OnBtnFw] pBlk InsertReq failed"));
            // Taken once for both devices: Posted() empties the queue, so a second call inside the
            // loop would find nothing for the third device.
            const std::vector<PostedMessage> posted = Posted();
            for (ovDevice* d : {first, third}) {
                EXPECT_EQ(d->GetStatus(), Builtin(7165));
                EXPECT_FALSE(d->IsBusy()) << "given back";
                EXPECT_EQ(Count(posted, WM_CLEAR_BUSY, d), 1);
            }
            EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
            continue;
        }
        ASSERT_EQ(queued.size(), 2u);
        EXPECT_EQ(queued[0]->m_pDevice, first);
        EXPECT_EQ(queued[1]->m_pDevice, third);
        for (CMSGCmdBlk* blk : queued) {
            EXPECT_EQ(blk->m_nCmdBlk, CMD_FWUPGRADE);
            EXPECT_EQ(blk->m_nCmdIndex, REQ_QUERY);
            EXPECT_EQ(blk->m_uState, FWUPGRADE_BEGIN);
            EXPECT_EQ(blk->m_uMsgId, WM_FWUPGRADE);
            EXPECT_TRUE(blk->m_pDevice->IsBusy()) << "taken by the dialog";
        }
        EXPECT_EQ(Read(data / "local.bin"), kImage) << "the dialog's copy in the data folder";
        // Each block names the copied image: the TFTP address carries it.
        CMSGCmdBlk* blk = Next(queued[0]);
        first->SetPwdSecurity(0);
        // The inner reply answers the cipher query and gives the information query; the outer one
        // gives the upgrade set, where the device's firmware file is filled in. The information
        // texts are still empty, which selects TFTP.
        blk = Next(Next(blk));
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(first->GetFwFile(), L"tftp://192.0.2.1/local.bin");
        delete blk;
        delete queued[1];
        // Deleting the blocks does not tell the window that their upgrades are over, so EndAll
        // drops what it still tracks. The devices are then released and ticked again for the
        // refusing round.
        dlg->FwUpgrade().EndAll();
        for (ovDevice* d : {first, third}) {
            d->ClearBusy();
            Tick(d);
        }
    }
}

TEST_F(FwOp, OnlineUpgradeHandsTheTargetToTheDownload) {
    // The catalogue entry has to match the listed devices: hardware major version 1 against their
    // 1.0, and model "OX1000" against their "OX-1000", so the hyphen does not prevent a match.
    // Ownership moves inwards step by step, the image into the model, the model into the record
    // and the record into the catalogue.
    auto image = std::make_unique<__FWVERSION__>();
    image->ParseVersion(L"V4.80(QRST.6)");
    image->SetHwMajorVersion(L"1");
    image->SetFirmwarePath(L"/fw/ox-1000-4.80.bin");
    auto model = std::make_unique<OVMODEL>();
    model->SetName(L"OX1000");
    model->m_Images.push_back(std::move(image));
    auto record = std::make_unique<OVDEVICES>();
    record->m_szEndpoint = L"https://fw.example.test";
    record->m_Models.push_back(std::move(model));
    // The record goes into the catalogue of core, which the dialog works with, and not into the
    // separate one that TestApp holds.
    core.LockFwXml();
    core.GetFwCatalog()->push_back(std::move(record));
    core.UnlockFwXml();
    ovDevice* a = Listed(1);
    ovDevice* b = Listed(2);
    Tick(a);
    Tick(b);
    guitest::ModalScript script;
    script.Then(kFwDlg, [](QWidget* m) {
        guitest::Shot(m, "fw_main_dialog_online");
        ClickButton(m, IDOK);
    });
    script.Then(kWarnBox, Record(kWarnBox));
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4007, BN_CLICKED), 0);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(app.Recorder()->Count(), 0u) << "the download queues the upgrades";
    // One entry carries both devices, so the image is fetched once for the two of them. Its file
    // name is the last part of the path, and the devices are already busy although nothing has
    // been downloaded yet.
    ASSERT_EQ(app.downloads.size(), 1u);
    const FwTargetEntry& entry = *app.downloads[0];
    EXPECT_EQ(entry.m_szEndpoint, L"https://fw.example.test");
    EXPECT_EQ(entry.m_szPath, L"/fw/ox-1000-4.80.bin");
    EXPECT_EQ(entry.m_szFile, L"ox-1000-4.80.bin");
    EXPECT_EQ(entry.m_Devices, (std::vector<ovDevice*>{a, b}));
    EXPECT_TRUE(a->IsBusy());
    EXPECT_TRUE(b->IsBusy());
}

// ---- the reply state machine ----

TEST_F(FwOp, TftpUpgradeRunsToTheEndAndRediscoversTheDevice) {
    ovDevice* d = Listed(1);
    d->SetFwUpgradeInfo1("tftp://x/y.bin");
    CMSGCmdBlk* blk = dlg->FwUpgrade().NewBlock(d, L"img.bin");
    // Set before BEGIN on purpose: the check for 0xFFFF below shows that an old value is dropped,
    // so the cipher query's answer has to supply it anew.
    d->SetPwdSecurity(0x0101);
    blk = Next(blk);
    ASSERT_NE(blk, nullptr);
    EXPECT_TRUE(d->IsBusy());
    EXPECT_EQ(TickImage(d), 2);
    EXPECT_EQ(d->GetPwdSecurity(), 0xFFFFu) << "forgotten";
    EXPECT_EQ(blk->m_uState, FWUPGRADE_QUERY_CIPHER);
    EXPECT_EQ(blk->m_TlvList, (OdpTypeList{43}));
    // With this answer a salt is needed, so the walk takes the extra step through
    // FWUPGRADE_QUERY_SALT, which AtInfoQuery avoids by answering 0.
    d->SetPwdSecurity(0x0101);
    blk = Next(blk);
    ASSERT_NE(blk, nullptr);
    EXPECT_EQ(blk->m_uState, FWUPGRADE_QUERY_SALT);
    EXPECT_EQ(blk->m_TlvList, (OdpTypeList{44}));
    blk = Next(blk);
    ASSERT_NE(blk, nullptr);
    EXPECT_EQ(blk->m_uState, FWUPGRADE_QUERYINFO);
    EXPECT_EQ(blk->m_nCmdIndex, REQ_QUERY);
    EXPECT_EQ(blk->m_TlvList, (OdpTypeList{29, 30}));
    EXPECT_EQ(d->GetFwInfo2(), 1u);
    EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
    EXPECT_EQ(d->GetStatus(), L"Updating...");
    blk = Next(blk);
    ASSERT_NE(blk, nullptr);
    EXPECT_EQ(blk->m_uState, FWUPGRADE_UPGRADE);
    EXPECT_EQ(blk->m_nCmdIndex, REQ_SET);
    // TLV 31 accompanies 32 for a TFTP upgrade; an FTP upgrade sends 32 alone.
    EXPECT_EQ(blk->m_TlvList, (OdpTypeList{32, 31}));
    EXPECT_EQ(d->GetUpgradeSource()->method, 1u) << "an empty TLV 30 text means TFTP";
    EXPECT_EQ(d->GetFwFile(), kTftpImage);
    // The task's reports: copies of its block, each asking the System MAC.
    for (int report = 0; report < 2; ++report) {
        // The first report arrives in FWUPGRADE_UPGRADE and the second in FWUPGRADE_QUERYMAC, and
        // both have to ask for TLV 3. The handler gets a copy each time, so blk remains the task's
        // own block and can still be used for the final hand-back.
        CMSGCmdBlk* query = Next(blk->MakeProgressCopy(42));
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->ProgressOf(), 42u);
        EXPECT_EQ(query->m_uState, FWUPGRADE_QUERYMAC);
        EXPECT_EQ(query->m_nCmdIndex, REQ_QUERY);
        EXPECT_EQ(query->m_TlvList, (OdpTypeList{3}));
        delete query;  // the core sends a report through the task and deletes it
    }
    EXPECT_TRUE(d->IsBusy());
    d->SetLocatorControl(1);
    // Drops what the earlier steps posted, so that the counts of one below belong to the end of
    // the upgrade alone.
    Posted();
    std::vector<CMSGCmdBlk*> queued = Final(blk, CMDSTATE_BACK);
    EXPECT_EQ(d->GetStatus(), L"Updated completed");
    EXPECT_EQ(d->GetLocatorControl(), 0u);
    EXPECT_FALSE(d->IsBusy());
    const std::vector<PostedMessage> posted = Posted();
    for (UINT msg : {WM_UPDATE_STATUS, WM_UPDATE_TYPE, WM_REMOVE_UNSAVED, WM_CLEAR_BUSY}) EXPECT_EQ(Count(posted, msg, d), 1) << msg;
    // The rediscovery is a block of its own, addressed to WM_POLLER and without a parameter, so
    // its answer goes to the poller's handler and cannot re-enter the finished upgrade.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->m_nCmdBlk, CMD_DISCOVERY);
    EXPECT_EQ(queued[0]->m_nCmdIndex, REQ_DISCOVERY);
    EXPECT_EQ(queued[0]->m_uState, POLLER_BEGIN);
    EXPECT_EQ(queued[0]->m_uMsgId, WM_POLLER);
    EXPECT_EQ(queued[0]->m_pDevice, d);
    EXPECT_EQ(queued[0]->m_pParam, nullptr);
    delete queued[0];
    EXPECT_EQ(Read(data / "img.bin"), kImage) << "the TFTP image stays";
    EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
    EXPECT_TRUE(logger.Has(L"Entering FWUPGRADE_UPGRADE"));
    EXPECT_TRUE(logger.Has(L"Entering FWUPGRADE_END"));
    // The end logs the deletion under the device's firmware file, which for TFTP is an address and
    // not a path in the data folder. That is how the same step can remove an FTP copy and still
    // leave the shared image in place.
    EXPECT_TRUE(logger.Has(L"DeleteFile tftp://192.0.2.1/img.bin"));
}

TEST_F(FwOp, TheInformationQueryNamesTheUpgradeSource) {
    struct Case {
        std::string name, model;
        std::vector<odp_type_t> info;  // of 29 and 30, the ones the device lists
        std::string text29, text30;
        OdpTypeList asked;
        DWORD method;
    };
    const Case cases[] = {
        {"TLV 30 when listed", "OX-1000", {29, 30}, "tftp://a/b", "ftp://h/fw/x.bin", {29, 30}, 2},
        {"TLV 29 without 30", "OX-1000", {29}, "FTP://h/x.bin", "", {29}, 2},
        {"KPX3 asks 29 only and reads it", "kpx3-ac", {29, 30}, "tftp://a/b", "ftp://h/x.bin", {29}, 1},
        {"no information TLV: an empty list and TFTP", "OX-1000", {}, "", "", {}, 1},
        {"any other text is TFTP", "OX-1000", {29}, "http://h/x.bin", "", {29}, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<odp_type_t> tlvs = {4, 32, 33, 43, 44};
        tlvs.insert(tlvs.end(), c.info.begin(), c.info.end());
        ovDevice* d = Listed(++index, 2, tlvs);
        d->SetModel(c.model);
        CMSGCmdBlk* blk = AtInfoQuery(d);
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(blk->m_TlvList, c.asked);
        // Filled in after the query was queued, as a device's reply would do. The handler reads
        // the texts when the block comes back.
        d->SetFwUpgradeInfo1(c.text29);
        d->SetFwUpgradeInfo2(c.text30);
        blk = Next(blk);
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(d->GetUpgradeSource()->method, c.method);
        EXPECT_EQ(blk->m_TlvList, (c.method == 2 ? OdpTypeList{32} : OdpTypeList{32, 31}));
        delete blk;
    }
    dlg->FwUpgrade().EndAll();
}

TEST_F(FwOp, FtpSetUploadsACopyOfItsOwnWhichTheEndRemoves) {
    struct Case {
        std::string name;
        DWORD type;
        std::string info;
        std::wstring folder, file;
        DWORD port;
    };
    const Case cases[] = {
        {"type 1 loses the extension", 1, "FTP://10.0.0.1:2121/fw/img.bin", L"fw", L"img", 2121},
        {"other types keep it", 2, "FTP://10.0.0.1:2121/fw/img.bin", L"fw", L"img.bin", 2121},
        {"no folder, the default port", 2, "ftp://10.0.0.1/img.bin", L"", L"img.bin", 21},
        {"type 1 without an extension", 1, "ftp://10.0.0.1/fw/image", L"fw", L"image", 21},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovDevice* d = Listed(++index, c.type);
        CMSGCmdBlk* blk = AtSet(d, c.info);
        ASSERT_NE(blk, nullptr);
        const UpgradeSource& source = *d->GetUpgradeSource();
        EXPECT_EQ(source.method, 2u);
        EXPECT_EQ(source.host, L"10.2.0.3") << "the device's own address";
        EXPECT_EQ(source.port, c.port);
        EXPECT_EQ(source.folder, c.folder);
        EXPECT_EQ(source.file, c.file);
        EXPECT_EQ(blk->m_TlvList, (OdpTypeList{32}));
        // Exactly one copy may exist here. The second and third case share the name "img.bin", so
        // a copy left behind by the one would make the count wrong for the other.
        const std::vector<fs::path> copies = CopiesOf(text::ToUtf8(c.file));
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(d->GetFwFile(), text::FromUtf8(copies[0].string()));
        EXPECT_EQ(Read(copies[0]), kImage);
        EXPECT_TRUE(logger.Has(L"CopyFile " + text::FromUtf8((data / "img.bin").string()) + L" to " + d->GetFwFile() + L", bResult = 1"));
        d->SetErrorText("flash busy");
        // The error path differs from success in three ways checked here: no discovery block is
        // queued, the device's error text is shown in braces, and the copy is removed all the
        // same.
        EXPECT_TRUE(Final(blk, CMDSTATE_ERROR).empty()) << "no rediscovery";
        EXPECT_EQ(d->GetStatus(), L"Fail to update firmware { flash busy }");
        EXPECT_TRUE(CopiesOf(text::ToUtf8(c.file)).empty()) << "the copy is gone";
        EXPECT_EQ(Read(data / "img.bin"), kImage) << "the image stays";
    }
}

TEST_F(FwOp, TwoUpgradesOfOneTickShareNoCopy) {
    ovDevice* a = Listed(1);
    ovDevice* b = Listed(2);
    // Both upgrades are brought to the information query before either is answered, so the two
    // copies exist side by side under the same file name. Ending the first must then remove its
    // own copy and no other.
    CMSGCmdBlk* first = AtInfoQuery(a);
    CMSGCmdBlk* second = AtInfoQuery(b);
    ASSERT_TRUE(first && second);
    Source(a, "ftp://h/fw/img.bin");
    Source(b, "ftp://h/fw/img.bin");
    first = Next(first);
    second = Next(second);
    ASSERT_TRUE(first && second);
    EXPECT_NE(a->GetFwFile(), b->GetFwFile());
    EXPECT_TRUE(Final(first, CMDSTATE_ERROR).empty());
    EXPECT_TRUE(fs::exists(text::ToUtf8(b->GetFwFile()))) << "the other upgrade's copy stays";
    EXPECT_TRUE(Final(second, CMDSTATE_ERROR).empty());
    EXPECT_TRUE(CopiesOf("img.bin").empty());
}

TEST_F(FwOp, WhatCannotBeUploadedWholeEndsBeforeTheSet) {
    struct Case {
        std::string name;
        DWORD type;
        std::string info;
        bool imageMissing;
    };
    // For type 1 the extension is cut off, so ".bin" leaves an empty name. The 250 letters fit the
    // usual 255-byte limit of a Linux file name by themselves, but the name of the copy is longer
    // by its suffix. The last case is the one without an image.
    const Case cases[] = {
        {"no file name", 2, "ftp://h/fw/", false},
        {"a control character", 2, "ftp://h/fw/a\x01.bin", false},
        {"type 1: nothing before the extension", 1, "ftp://h/fw/.bin", false},
        {"a name too long for a file", 2, "ftp://h/fw/" + std::string(250, 'n'), false},
        {"the image is gone", 2, "ftp://h/fw/img.bin", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image is not written again, so the case that removes it has to stay at the end of
        // the table.
        if (c.imageMissing) fs::remove(data / "img.bin");
        ovDevice* d = Listed(++index, c.type);
        CMSGCmdBlk* blk = AtInfoQuery(d);
        ASSERT_NE(blk, nullptr);
        Source(d, c.info);
        Posted();
        EXPECT_TRUE(Reply(blk).empty()) << "no set";
        EXPECT_EQ(d->GetStatus(), Builtin(7165));
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(Count(Posted(), WM_CLEAR_BUSY, d), 1);
        EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
        // Checks the folder itself and not just names that look like copies, so a partly written
        // file under another name would be found too. After the image was removed, no regular file
        // may be left.
        for (const auto& e : fs::directory_iterator(data)) {
            if (!e.is_regular_file()) continue;
            EXPECT_EQ(e.path().filename(), "img.bin") << "no copy, no part of one";
        }
    }
}

TEST_F(FwOp, TheEndShowsTheResultWhateverItIsAndQueriesOldFirmwareAgain) {
    struct Case {
        std::string name;
        int cmdState;
        std::string error;
        std::wstring status;
        bool rediscovered;
    };
    // Only CMDSTATE_BACK counts as success. The error and password states have texts of their own,
    // and the four remaining states, even an acknowledged set, end as no response. The rediscovery
    // follows success alone.
    const Case cases[] = {
        {"back after the reboot", CMDSTATE_BACK, "", L"Updated completed", true},
        {"an error reply", CMDSTATE_ERROR, "", L"Fail to update firmware", false},
        {"an error reply with a text", CMDSTATE_ERROR, "bad image", L"Fail to update firmware { bad image }", false},
        {"a wrong password", CMDSTATE_AUTH_ERROR, "", L"Invalid administrator password", false},
        {"no answer", CMDSTATE_PENDING, "", L"No response to update firmware", false},
        {"acknowledged, never rebooting", CMDSTATE_DONE, "", L"No response to update firmware", false},
        {"waiting for the reboot", CMDSTATE_WAIT_REBOOT, "", L"No response to update firmware", false},
        {"silent", CMDSTATE_SILENT, "", L"No response to update firmware", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each result runs with V5.00 and with V2.10. The older version adds the device to the
        // pending queries whatever the result was, so a failed upgrade gets it as well.
        for (const bool old : {false, true}) {
            SCOPED_TRACE(c.name + (old ? ", old firmware" : ""));
            ovDevice* d = Listed(++index);
            d->SetFwVersion(old ? "V2.10(AB.1)" : "V5.00(AB.1)");
            CMSGCmdBlk* blk = AtSet(d, "");
            ASSERT_NE(blk, nullptr);
            d->SetErrorText(c.error);
            std::vector<CMSGCmdBlk*> queued = Final(blk, c.cmdState);
            EXPECT_EQ(d->GetStatus(), c.status);
            EXPECT_FALSE(d->IsBusy());
            EXPECT_EQ(queued.size(), c.rediscovered ? 1u : 0u);
            for (CMSGCmdBlk* q : queued) delete q;
            const auto& pending = dlg->PendingQueries();
            // Entries of earlier passes may still be in the list, so the count looks for this
            // device and not at the size. A count of one also rules out a duplicate entry.
            EXPECT_EQ(std::count(pending.begin(), pending.end(), d), old ? 1 : 0);
        }
    }
}

TEST_F(FwOp, TftpServiceStoppedWarnsOncePerDeviceAndSendsNothing) {
    // The environment is exchanged while the window is open. Storing the new one in app.env lets
    // TearDown delete it, and core has to be given the new pointer because its old one is gone.
    DeleteTestEnv(app.env);
    app.env = NewTestEnv(true, false);
    core.SetEnv(app.env);
    ovDevice* a = Listed(1);
    ovDevice* b = Listed(2);
    CMSGCmdBlk* first = AtInfoQuery(a);
    CMSGCmdBlk* second = AtInfoQuery(b);
    ASSERT_TRUE(first && second);
    guitest::ModalScript script;
    // The second device's reply comes while the first box is open.
    script.Then(kWarnBox, [&](QWidget* m) {
        EXPECT_EQ(a->GetStatus(), L"Failed to upgrade. TFTP service is not available.") << "shown before the box";
        EXPECT_FALSE(a->IsBusy());
        // Posted and not sent, so it is handled by an event loop after this step. A sent message
        // would run the second device's handler inside the step, before Record had closed the
        // first box.
        dlg->PostMessage(WM_FWUPGRADE, 0, reinterpret_cast<LPARAM>(second));
        Record(kWarnBox)(m);
    });
    script.Then(kWarnBox, Record(kWarnBox));
    EXPECT_TRUE(Reply(first).empty());
    // The second box may still be due when Reply returns for the first device, since its message
    // was only posted. The wait runs events until both boxes are recorded.
    EXPECT_TRUE(guitest::WaitFor([&] { return boxes.size() == 2; }));
    EXPECT_TRUE(script.Done());
    const Box warning{kWarnBox, L"Warning!", L"Failed to start TFTP service!"};
    EXPECT_EQ(boxes, (std::vector<Box>{warning, warning}));
    for (ovDevice* d : {a, b}) {
        EXPECT_EQ(d->GetStatus(), L"Failed to upgrade. TFTP service is not available.");
        EXPECT_FALSE(d->IsBusy());
    }
    EXPECT_EQ(app.Recorder()->Count(), 0u) << "no set sent";
    EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
}

TEST_F(FwOp, UnsupportedAndSaltlessDevicesEndAtTheStart) {
    // This device lists no TLV 32, which the upgrade set needs, so BEGIN ends with the unsupported
    // text and queues nothing.
    ovDevice* bare = Listed(1, 2, {4, 29, 43});
    EXPECT_TRUE(Reply(dlg->FwUpgrade().NewBlock(bare, L"img.bin")).empty());
    EXPECT_EQ(bare->GetStatus(), L"Not support Firmware Upgrade.");
    EXPECT_FALSE(bare->IsBusy());
    // Here TLV 32 is present but 44 is not. BEGIN passes, and the upgrade fails at the cipher
    // answer, because 0x0004 calls for a salt that the device cannot be asked for. This end is
    // only logged and leaves the Status text empty.
    ovDevice* saltless = Listed(2, 2, {4, 29, 32, 43});
    CMSGCmdBlk* blk = Next(dlg->FwUpgrade().NewBlock(saltless, L"img.bin"));
    ASSERT_NE(blk, nullptr);
    saltless->SetPwdSecurity(0x0004);
    EXPECT_TRUE(Reply(blk).empty());
    EXPECT_EQ(saltless->GetStatus(), L"");
    EXPECT_FALSE(saltless->IsBusy());
    EXPECT_TRUE(logger.Has(L"[OnWMFwUpgrade FWUPGRADE_QUERY_CIPHER] not found SALT tlv"));
    EXPECT_EQ(dlg->FwUpgrade().Count(), 0u) << "both names freed";
}

TEST_F(FwOp, RefusedQueuesEndTheUpgradeAndGiveTheDeviceBack) {
    struct Case {
        std::string name;
        std::function<CMSGCmdBlk*(ovDevice*)> reach;  // the block to hand back with the queue refusing
        std::wstring tag, status;
    };
    // Each reach stops one reply before the queueing to be refused, so the tag names the state
    // whose follow-up failed. With 0 as the cipher answer, the information query is logged under
    // FWUPGRADE_QUERY_SALT although no salt was asked. Refusals in the password phases leave the
    // Status text empty; from the information query on, text 7165 is shown.
    const Case cases[] = {
        {"BEGIN", [&](ovDevice* d) { return dlg->FwUpgrade().NewBlock(d, L"img.bin"); }, L"[OnWMFwUpgrade FWUPGRADE_BEGIN]", L""},
        {"QUERY_CIPHER",
         [&](ovDevice* d) {
             CMSGCmdBlk* blk = Next(dlg->FwUpgrade().NewBlock(d, L"img.bin"));
             d->SetPwdSecurity(0x0202);
             return blk;
         },
         L"[OnWMFwUpgrade FWUPGRADE_QUERY_CIPHER]", L""},
        {"the information query",
         [&](ovDevice* d) {
             CMSGCmdBlk* blk = Next(dlg->FwUpgrade().NewBlock(d, L"img.bin"));
             d->SetPwdSecurity(0);
             return blk;
         },
         L"[OnWMFwUpgrade FWUPGRADE_QUERY_SALT]", Builtin(7165)},
        {"the upgrade set", [&](ovDevice* d) { return AtInfoQuery(d); }, L"[OnWMFwUpgrade FWUPGRADE_QUERYINFO]", Builtin(7165)},
        {"the FTP upgrade set",
         [&](ovDevice* d) {
             // The texts can be set before the walk because the steps up to the information query
             // leave them as they are. The reply in the loop then finds the FTP address.
             Source(d, "ftp://h/fw/img.bin");
             return AtInfoQuery(d);
         },
         L"[OnWMFwUpgrade FWUPGRADE_QUERYINFO]", Builtin(7165)},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovDevice* d = Listed(++index);
        CMSGCmdBlk* blk = c.reach(d);
        ASSERT_NE(blk, nullptr);
        // Refusing starts after reach, which needs a working queue. Log and messages are cleared
        // as well, since two cases share the FWUPGRADE_QUERYINFO tag and an old entry would
        // satisfy the check.
        app.Recorder()->SetRefusing(true);
        logger.lines.clear();
        Posted();
        EXPECT_TRUE(Reply(blk).empty());
        app.Recorder()->SetRefusing(false);
        EXPECT_TRUE(logger.Has(c.tag + L" pBlk InsertReq failed"));
        EXPECT_EQ(d->GetStatus(), c.status);
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(Count(Posted(), WM_CLEAR_BUSY, d), 1);
        EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
        // Matters for the FTP case: its copy is made for a set that then cannot be queued, so the
        // refusal has to remove the copy too.
        EXPECT_TRUE(CopiesOf("img.bin").empty());
    }
    // The rediscovery: logged, the result stays.
    ovDevice* d = Listed(++index);
    // By now the upgrade itself has succeeded, so failing to queue the rediscovery is only logged
    // and must not replace the result on display.
    CMSGCmdBlk* blk = AtSet(d, "");
    ASSERT_NE(blk, nullptr);
    app.Recorder()->SetRefusing(true);
    EXPECT_TRUE(Final(blk, CMDSTATE_BACK).empty());
    EXPECT_TRUE(logger.Has(L"[OnWMFwUpgrade CMD_DISCOVERY] pBlk InsertReq failed"));
    EXPECT_EQ(d->GetStatus(), L"Updated completed");
}

TEST_F(FwOp, ARefusedSystemMacQueryEndsTheUpgradeAndTheTasksLastHandBackEndsQuietly) {
    ovDevice* d = Listed(1);
    CMSGCmdBlk* blk = AtSet(d, "ftp://h/fw/img.bin");
    ASSERT_NE(blk, nullptr);
    const std::wstring copy = d->GetFwFile();
    Posted();
    app.Recorder()->SetRefusing(true);
    // The refusal of the first report's query ends the upgrade for the user, but the task still
    // holds blk and may be reading the copy. The clean-up is therefore split: the device is
    // released now, the file and the tracked upgrade go with the last hand-back.
    EXPECT_TRUE(Reply(blk->MakeProgressCopy(9)).empty());
    EXPECT_TRUE(logger.Has(L"[OnWMFwUpgrade FWUPGRADE_UPGRADE] pBlk InsertReq failed"));
    EXPECT_EQ(d->GetStatus(), Builtin(7165));
    EXPECT_FALSE(d->IsBusy());
    EXPECT_TRUE(fs::exists(text::ToUtf8(copy))) << "the task may still upload it";
    // Further reports of the task go unanswered; its last hand-back ends the upgrade quietly.
    app.Recorder()->SetRefusing(false);
    EXPECT_TRUE(Reply(blk->MakeProgressCopy(9)).empty());
    // Imitates another operation that has taken the released device in the meantime. The late
    // hand-back must neither overwrite its Status text nor clear its busy flag.
    d->SetStatus(L"next operation");
    d->SetBusy();
    EXPECT_TRUE(Final(blk, CMDSTATE_BACK).empty()) << "no rediscovery";
    EXPECT_EQ(d->GetStatus(), L"next operation");
    EXPECT_TRUE(d->IsBusy()) << "the device is not given back twice";
    // Counted since the call of Posted() before the refusal, so the single release is the one made
    // there and the last hand-back added none.
    EXPECT_EQ(Count(Posted(), WM_CLEAR_BUSY, d), 1);
    EXPECT_FALSE(fs::exists(text::ToUtf8(copy)));
    EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
}

TEST_F(FwOp, TheLastHandBackWhileAReportsQueryIsStillQueuedFreesNothingTwice) {
    ovDevice* d = Listed(1);
    CMSGCmdBlk* blk = AtSet(d, "");
    ASSERT_NE(blk, nullptr);
    // Accepted by the queue, so the upgrade moves on to FWUPGRADE_QUERYMAC. That makes the next
    // refusal harmless to the upgrade, whereas a refused first query ends it.
    CMSGCmdBlk* query = Next(blk->MakeProgressCopy(5));
    ASSERT_NE(query, nullptr);
    // A later report (its copy carries the task's state, as every report does) whose MAC query
    // is refused only drops the report.
    app.Recorder()->SetRefusing(true);
    EXPECT_TRUE(Reply(blk->MakeProgressCopy(5)).empty());
    EXPECT_TRUE(logger.Has(L"[OnWMFwUpgrade FWUPGRADE_QUERYMAC] pBlk InsertReq failed"));
    EXPECT_TRUE(d->IsBusy());
    EXPECT_EQ(d->GetStatus(), L"Updating...");
    app.Recorder()->SetRefusing(false);
    std::vector<CMSGCmdBlk*> queued = Final(blk, CMDSTATE_BACK);
    ASSERT_EQ(queued.size(), 1u);
    delete queued[0];
    EXPECT_EQ(d->GetStatus(), L"Updated completed");
    // The queued query comes back after all: a report of an ended upgrade, dropped.
    Posted();
    // The upgrade behind this report no longer exists. The handler has to notice that before it
    // acts: nothing is queued, the Status text stays and no message is posted.
    EXPECT_TRUE(Reply(query).empty());
    EXPECT_EQ(d->GetStatus(), L"Updated completed");
    EXPECT_TRUE(Posted().empty());
}

TEST_F(FwOp, TheBlockBackEarlyWithoutATaskEndsTheUpgrade) {
    for (const UINT state : {FWUPGRADE_UPGRADE, FWUPGRADE_QUERYMAC}) {
        SCOPED_TRACE(state);
        // The state also serves as the index, which gives the two passes devices with different
        // MACs.
        ovDevice* d = Listed(static_cast<int>(state));
        CMSGCmdBlk* blk = AtSet(d, "");
        ASSERT_NE(blk, nullptr);
        // This is the task's own block and not a progress copy. In a middle state a copy would be
        // answered with a query for the System MAC; the block itself means that no task is running
        // any more, so the upgrade ends as unanswered.
        blk->m_uState = state;
        EXPECT_TRUE(Reply(blk).empty()) << "no query loop";
        EXPECT_EQ(d->GetStatus(), L"No response to update firmware");
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
    }
}

TEST_F(FwOp, AStateOutsideTheTableDropsTheBlock) {
    ovDevice* d = Listed(1);
    CMSGCmdBlk* blk = AtSet(d, "");
    ASSERT_NE(blk, nullptr);
    CMSGCmdBlk* report = blk->MakeProgressCopy(3);
    // No step handles state 12. A report in that state is dropped by itself, while the upgrade's
    // own block takes the tracked upgrade with it; neither changes the Status text.
    report->m_uState = 12;
    EXPECT_TRUE(Reply(report).empty());
    EXPECT_EQ(dlg->FwUpgrade().Count(), 1u) << "a report leaves the upgrade";
    blk->m_uState = 12;
    EXPECT_TRUE(Reply(blk).empty());
    EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
    EXPECT_EQ(d->GetStatus(), L"Updating...") << "nothing shown";
}

// ---- the online download ----

class FwDownload : public FwOp {
protected:
    // The devices are marked busy here, as the upgrade dialog does before a download starts. The
    // window's handler finishes the job on success, failure or purge, so a test deletes it only
    // when the handler leaves it alone.
    FwDownloadInfo* Job(std::vector<ovDevice*> devices, const wchar_t* file = L"img.bin") {
        FwTargetEntry entry;
        entry.m_Devices = std::move(devices);
        entry.m_szFile = file;
        FwDownloadInfo* job = FwDownloadInfo::Create(entry, nullptr);
        for (ovDevice* d : job->m_Devices) d->SetBusy();
        return job;
    }
    // The message carries a pointer to the shared job and runs when the test pumps. What the job
    // holds at that moment counts, not what it held when the message was posted.
    void Post(FwDownloadInfo* job, LPARAM percent) {
        dlg->PostMessage(WM_FW_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(job), percent);
    }
    // Changes the job and not a message, so progress messages that are already queued will see the
    // failure as well.
    static void Fail(FwDownloadInfo* job, DWORD error) {
        job->m_dwError = error;
        job->m_bFailed = 1;
    }
};

TEST_F(FwDownload, ProgressShowsThePercentAndTheImageStartsAnUpgradePerDevice) {
    ovDevice* a = Listed(1);
    ovDevice* b = Listed(2);
    FwDownloadInfo* job = Job({a, b});
    Post(job, 42);
    dlg->Pump();
    EXPECT_EQ(a->GetStatus(), L"Firmware downloading 42 %");
    EXPECT_EQ(b->GetStatus(), L"Firmware downloading 42 %");
    guitest::Shot(dlg->Widget(), "fw_main_downloading");
    EXPECT_EQ(app.Recorder()->Count(), 0u);
    // 100 is both the last progress report and the signal that the image is there: the text is
    // shown once more and one upgrade block per device is queued, where 42 queued none.
    Post(job, 100);
    dlg->Pump();
    EXPECT_EQ(a->GetStatus(), L"Firmware downloading 100 %");
    std::vector<CMSGCmdBlk*> queued = app.Recorder()->Take();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0]->m_pDevice, a);
    EXPECT_EQ(queued[1]->m_pDevice, b);
    EXPECT_TRUE(a->IsBusy() && b->IsBusy()) << "still taken: the upgrades take them again";
    // The image of the job is what the upgrade names.
    a->SetPwdSecurity(0);
    // Three replies lead from BEGIN over the cipher and information queries to the set, in which
    // the file name taken from the job appears.
    CMSGCmdBlk* blk = Next(Next(Next(queued[0])));
    ASSERT_NE(blk, nullptr);
    EXPECT_EQ(a->GetFwFile(), kTftpImage);
    delete blk;
    delete queued[1];
}

TEST_F(FwDownload, ARefusedUpgradeAt100GivesItsDeviceBack) {
    ovDevice* a = Listed(1);
    app.Recorder()->SetRefusing(true);
    // The download has succeeded but its upgrade cannot be queued. The device was busy since the
    // job was made, so the handler has to release it here, as no later block will.
    Post(Job({a}), 100);
    dlg->Pump();
    EXPECT_TRUE(logger.Has(L"[OnWMUpdateNewlyFwPro] pBlk InsertReq failed"));
    EXPECT_EQ(a->GetStatus(), Builtin(7165));
    EXPECT_FALSE(a->IsBusy());
    EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
}

TEST_F(FwDownload, AFailureShowsTheBoxOfItsErrorAndGivesEachDeviceBack) {
    struct Case {
        DWORD error;
        Box box;
    };
    // An unresolved name opens the warning box, the others open the error box. A code without a
    // text of its own falls back to the general message with the number in decimal, here 12029 for
    // ERROR_INTERNET_CANNOT_CONNECT.
    const Case cases[] = {
        {ERROR_INTERNET_TIMEOUT, {kErrorBox, L"Warning!", L"Fail to download, the Internet connection is interrupted."}},
        {ERROR_INTERNET_NAME_NOT_RESOLVED, {kWarnBox, L"Warning!", L"No internet connection, please check your network setting."}},
        {FW_STATUS_ERROR, {kErrorBox, L"Warning!", L"Unable to find this firmware"}},
        {FW_TIMEOUT_ERROR, {kErrorBox, L"Warning!", L"The Internet is slow or unstable, your download has timed out."}},
        {ERROR_INTERNET_CANNOT_CONNECT, {kErrorBox, L"Warning!", L"Unexpected error code 12029"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        boxes.clear();
        ovDevice* a = Listed(++index);
        ovDevice* b = Listed(++index);
        FwDownloadInfo* job = Job({a, b});
        Fail(job, c.error);
        // Only queued at this point; the box opens inside Pump, when the script below is ready for
        // it.
        Post(job, 0);
        guitest::ModalScript script;
        script.Then(c.box.templateId, [&](QWidget* m) {
            if (c.error == FW_STATUS_ERROR) guitest::Shot(m, "fw_download_not_found");
            Record(c.box.templateId)(m);
        });
        dlg->Pump();
        EXPECT_TRUE(guitest::WaitFor([&] { return script.Done(); }));
        EXPECT_EQ(boxes, std::vector<Box>{c.box});
        for (ovDevice* d : {a, b}) {
            EXPECT_EQ(d->GetStatus(), L"Download process was aborted");
            EXPECT_FALSE(d->IsBusy());
            EXPECT_EQ(d->GetLiveness(), 5u);
            // Taken from the window's whole record of posts. The devices are new in each case, so
            // a count of one means that this failure released the device exactly once.
            EXPECT_EQ(Releases(d), 1);
        }
        EXPECT_EQ(app.Recorder()->Count(), 0u);
    }
}

TEST_F(FwDownload, ReportsAfterTheFailureAndMessagesInsideItsBoxEndEachJobOnce) {
    ovDevice* a = Listed(1);
    ovDevice* b = Listed(2);
    ovDevice* c = Listed(3);
    FwDownloadInfo* first = Job({a, b});
    FwDownloadInfo* second = Job({c});
    Post(first, 30);
    Post(first, 60);
    // The reports of 30 and 60 are still queued, so all three messages will find a failed job.
    // Whichever is handled first ends it; the others must not open another box, release the
    // devices again or use the job after it is gone.
    Fail(first, FW_STATUS_ERROR);
    Post(first, 0);
    guitest::ModalScript script;
    // Inside the first box: the other job's report, its failure and its box.
    script.Then(kErrorBox, [&](QWidget* m) {
        // The second job fails while the first handler is still waiting in its box, so its
        // messages may be handled nested inside that one. Each handler must finish with its own
        // job.
        Post(second, 50);
        Fail(second, FW_TIMEOUT_ERROR);
        Post(second, 0);
        Record(kErrorBox)(m);
    });
    script.Then(kErrorBox, Record(kErrorBox));
    dlg->Pump();
    EXPECT_TRUE(guitest::WaitFor([&] { return boxes.size() == 2; }));
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message, L"Unable to find this firmware");
    EXPECT_EQ(boxes[1].message, L"The Internet is slow or unstable, your download has timed out.");
    for (ovDevice* d : {a, b, c}) {
        EXPECT_EQ(d->GetStatus(), L"Download process was aborted");
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(Releases(d), 1) << "released once";
    }
}

TEST_F(FwDownload, AWindowClosedInsideTheFailureBoxLeavesTheJobToItsHandler) {
    ovDevice* a = Listed(1);
    FwDownloadInfo* job = Job({a});
    Fail(job, FW_STATUS_ERROR);
    Post(job, 0);
    guitest::ModalScript script;
    // The close stops the workers, purges the queue and destroys the device records.
    script.Then(kErrorBox, [&](QWidget* m) {
        // When the handler continues after the box, the device records no longer exist, so it may
        // finish the job but must not touch the devices. For the same reason the test does not
        // read a afterwards.
        dlg->SendMessage(WM_CLOSE, 0, 0);
        Record(kErrorBox)(m);
    });
    dlg->Pump();
    EXPECT_TRUE(guitest::WaitFor([&] { return script.Done(); }));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(app.Calls("ReleaseCore"), 1);
    EXPECT_EQ(app.controller, nullptr);
}

TEST_F(FwDownload, WithoutAControllerTheMessageIsLeftAlone) {
    ovDevice* a = Listed(1);
    // Held by the test because the handler returns without finishing the job when there is no
    // controller; a raw pointer would leak here.
    std::unique_ptr<FwDownloadInfo> job(Job({a}));
    app.controller.reset();
    // With a controller, 100 would show the percentage and queue an upgrade. The empty Status text
    // and the busy flag show that neither display nor release took place.
    Post(job.get(), 100);
    dlg->Pump();
    EXPECT_EQ(a->GetStatus(), L"");
    EXPECT_TRUE(a->IsBusy());
}

TEST_F(FwDownload, ThePurgeEndsEachJobOnceAndEveryUpgradeWithItsCopy) {
    ovDevice* a = Listed(1);
    ovDevice* b = Listed(2);
    CMSGCmdBlk* running = AtSet(a, "ftp://h/fw/img.bin");
    ASSERT_NE(running, nullptr);
    const std::wstring copy = a->GetFwFile();
    // The task's report and its own block are queued; another upgrade's block sits in the core.
    dlg->PostMessage(WM_FWUPGRADE, 0, reinterpret_cast<LPARAM>(running->MakeProgressCopy(4)));
    // The report and the block both refer to the same upgrade, and the purge meets them one after
    // the other. It has to end that upgrade once and still dispose of both.
    dlg->PostMessage(WM_FWUPGRADE, 0, reinterpret_cast<LPARAM>(running));
    // Owned by the test, as a block in the core would be owned there. The purge ends its upgrade,
    // which the count of zero confirms, but must leave the block alone.
    std::unique_ptr<CMSGCmdBlk> inCore(dlg->FwUpgrade().NewBlock(b, L"img.bin"));
    FwDownloadInfo* job = Job({b});
    Post(job, 30);
    Fail(job, ERROR_INTERNET_OPERATION_CANCELLED);
    // The job is now in the queue twice, so the purge has to recognise the second message as
    // belonging to a job it has already finished. No box opens and the devices keep their Status
    // texts.
    Post(job, 0);
    dlg->PurgePostedMessages();
    // The last argument leaves a found message in the queue, so this only looks. No message of the
    // window's own range may remain.
    EXPECT_FALSE(dlg->PeekMessage(nullptr, WM_TUL_FIRST, WM_TUL_LAST, false));
    EXPECT_EQ(dlg->FwUpgrade().Count(), 0u);
    EXPECT_FALSE(fs::exists(text::ToUtf8(copy)));
    EXPECT_EQ(a->GetStatus(), L"Updating...") << "no device touched";
    EXPECT_EQ(b->GetStatus(), L"");
}

} // namespace
