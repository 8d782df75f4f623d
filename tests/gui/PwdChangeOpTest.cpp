// The password change of the main window: the button hands the ticked devices to the dialog and
// queues their blocks; the reply handler walks the security phases, the salt step, the set of
// TLV 23, the adoption, the save decision and the save, with the texts and refusals of each.
#include "app/CLangHelper.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/PwdChangeOperation.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/OperationFixture.h"
#include "tests/gui/OperationWindow.h"

#include <array>
#include <cctype>
#include <gtest/gtest.h>
#include <map>

using namespace mwtest;

namespace {

constexpr unsigned kPwdChangeDlg = 1004, kWarnBox = 1017;
const std::wstring kOld = L"old-pass", kNew = L"new-pass";

std::wstring Text(UINT id) { return CLangHelper::BuiltinText(id); }

// Binds the shared operation window to the password change: Begin and Reply fix the command and
// the message, so a test names just a device or a block.
struct PwdFixture : OperationWindow {
    // The device as the dialog leaves it.
    static void Confirmed(ovDevice* d, DWORD saveMode) {
        // The reply handler starts from these fields. The liveness is cleared so that the value 5
        // seen after a run can be put down to the release and not to the setup.
        d->SetPassword(kOld);
        d->SetNewPassword(kNew);
        d->SetSaveMode(saveMode);
        d->SetBusy();
        d->ClearLiveness();
    }
    static CMSGCmdBlk* Begin(ovDevice* d) { return OperationWindow::Begin(CMD_CHANGEPWD, WM_CHANGEPWD, d); }
    void Reply(CMSGCmdBlk* blk) { OperationWindow::Reply(WM_CHANGEPWD, blk); }
};

// ---- the reply state machine ----

struct Reply {
    int set = CMDSTATE_DONE;   // the command state the set of TLV 23 leaves
    int save = CMDSTATE_DONE;  // and the save of TLV 34
    std::string error;         // the Error TLV text of a failing set or save
};

// One path through the reply handler. The device's TLVs, its security word, its save mode and the
// scripted answers go in; the request lists, Status texts and post counts are compared afterwards,
// in order where order matters.
struct RunCase {
    const char* name;
    std::vector<odp_type_t> tlvs;
    DWORD word;  // the TLV 43 reply
    DWORD saveMode;
    Reply reply;
    std::vector<OdpTypeList> requests;
    std::vector<std::wstring> statuses;
    // Whether the new password has become the current one. It follows the set of TLV 23 alone, so
    // a case whose save fails still expects true.
    bool adopted;
    // How many WM_ADD_UNSAVED and WM_REMOVE_UNSAVED posts the device must get.
    int addUnsaved, removeUnsaved;
    std::wstring log;  // a line that must be written
};

// GoogleTest finds this overload by its argument and prints the case name in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// As the table uses them: 7167 shows while the set runs, 7168 once it succeeded, 7169 on a refusal
// or failure, 7171 while the save runs and 7172 once it is done.
const std::wstring k7167 = Text(7167), k7168 = Text(7168), k7169 = Text(7169), k7171 = Text(7171), k7172 = Text(7172);

// Traced for mode4_apply_and_save: TLV 43 answers 0x0004, so TLV 44 is asked before TLV 23 is set;
// SAVEMODE_APPLY_SAVE then adds the save of TLV 34, and its success posts one WM_REMOVE_UNSAVED.
// With 0x0000 or 0xFFFF the TLV 44 step drops out, and 0x0101 ends the run with 7169 before a set
// is sent.
std::vector<RunCase> RunCases() {
    // The request lists hold one TLV each. A device without TLV 43 goes straight to the set, and
    // one without TLV 23 gets no request at all.
    const OdpTypeList q43{43}, q44{44}, set23{23}, save34{34};
    const std::vector<odp_type_t> all = {23, 34, 43, 44};
    // The two counts before the log text follow the save decision. An apply without a save adds
    // the device to the unsaved list once, unless its mode says it is already there; a finished
    // save removes it; a failed set or save posts neither.
    return {
        {"no_tlv43_apply", {23, 34}, 0, SAVEMODE_APPLY, {}, {set23}, {k7167, k7168}, true, 1, 0, L""},
        {"mode0_apply_and_save", all, 0x0000, SAVEMODE_APPLY_SAVE, {}, {q43, set23, save34}, {k7167, k7168, k7171, k7172}, true, 0, 1, L""},
        {"unanswered_word_is_mode0", all, 0xFFFF, SAVEMODE_APPLY, {}, {q43, set23}, {k7167, k7168}, true, 1, 0, L""},
        {"mode1_is_refused", all, 0x0101, SAVEMODE_APPLY, {}, {q43}, {k7169}, false, 0, 0, L"workaround wrong password security"},
        {"mode4_apply_and_save", all, 0x0004, SAVEMODE_APPLY_SAVE, {}, {q43, q44, set23, save34}, {k7167, k7168, k7171, k7172}, true, 0, 1, L""},
        {"mode4_without_tlv44", {23, 34, 43}, 0x0004, SAVEMODE_APPLY, {}, {q43}, {}, false, 0, 0,
         L"[OnWMChangePwd CHPWD_QUERY_CIPHER] not found SALT tlv"},
        {"mode2_salt_not_deciphered", all, 0x0202, SAVEMODE_APPLY, {}, {q43, q44, set23}, {k7167, k7168}, true, 1, 0, L""},
        {"already_unsaved_apply", all, 0, SAVEMODE_UNSAVED, {}, {q43, set23}, {k7167, k7168}, true, 0, 0, L""},
        {"unsaved_and_saving", all, 0, SAVEMODE_UNSAVED_APPLY_SAVE, {}, {q43, set23, save34}, {k7167, k7168, k7171, k7172}, true, 0, 1, L""},
        {"set_error_with_text", all, 0, SAVEMODE_APPLY_SAVE, {CMDSTATE_ERROR, 0, "password locked"}, {q43, set23},
         {k7167, k7169 + L" { password locked }"}, false, 0, 0, L""},
        {"set_error_without_text", all, 0, SAVEMODE_APPLY, {CMDSTATE_ERROR, 0, ""}, {q43, set23}, {k7167, k7169}, false, 0, 0, L""},
        {"set_wrong_password", all, 0, SAVEMODE_APPLY, {CMDSTATE_AUTH_ERROR, 0, ""}, {q43, set23}, {k7167, Text(7179)}, false, 0, 0, L""},
        {"set_unanswered", all, 0, SAVEMODE_APPLY, {CMDSTATE_PENDING, 0, ""}, {q43, set23}, {k7167, Text(7170)}, false, 0, 0, L""},
        {"save_error_keeps_the_new_password", all, 0, SAVEMODE_APPLY_SAVE, {CMDSTATE_DONE, CMDSTATE_ERROR, "flash busy"},
         {q43, set23, save34}, {k7167, k7168, k7171, Text(7173) + L" { flash busy }"}, true, 0, 0, L""},
        {"save_wrong_password", all, 0, SAVEMODE_APPLY_SAVE, {CMDSTATE_DONE, CMDSTATE_AUTH_ERROR, ""}, {q43, set23, save34},
         {k7167, k7168, k7171, Text(7179)}, true, 0, 0, L""},
        {"save_unanswered", all, 0, SAVEMODE_APPLY_SAVE, {CMDSTATE_DONE, CMDSTATE_PENDING, ""}, {q43, set23, save34},
         {k7167, k7168, k7171, Text(7174)}, true, 0, 0, L""},
        {"no_tlv23", {34, 43}, 0, SAVEMODE_APPLY, {}, {}, {L"Not support Change Password."}, false, 0, 0, L""},
    };
}

class PwdRuns : public PwdFixture, public ::testing::WithParamInterface<RunCase> {};

// The core's part, played here: the security word, the salt reply, the result of each set.
TEST_P(PwdRuns, WalkTheStatesWithTheirTexts) {
    const RunCase& c = GetParam();
    ovDevice* d = Listed(1, c.tlvs);
    Confirmed(d, c.saveMode);
    // At 18 characters this salt can't be mistaken for the 8-byte buffer that an adoption leaves
    // behind.
    const std::string deviceSalt = "A1B2C3D4E5F6a7b8c9";
    d->SetSaltBuffer(reinterpret_cast<const BYTE*>(deviceSalt.data()), static_cast<DWORD>(deviceSalt.size()));
    d->SetSalt(17);
    d->SetNewSalt(17);
    // Copied before the run, because mode 4 replaces the first 8 raw bytes and the test has to
    // show that the rest stayed as they were.
    const std::array<BYTE, kRawSaltSize> rawBefore = d->GetRawSalt();

    std::vector<OdpTypeList> requests;
    // The callback sees a queued block before its reply is handled, so whatever it writes into the
    // device record is what the handler bases its next state on.
    PlayCore(WM_CHANGEPWD, Begin(d), [&](CMSGCmdBlk* blk) {
        requests.push_back(blk->m_TlvList);
        const odp_type_t type = blk->m_TlvList[0];
        // Gives the state and request kind that belong to each TLV. The lookups use at(), which
        // throws for a TLV outside these four, so an unexpected request can't pass unnoticed.
        const std::map<odp_type_t, std::pair<UINT, int>> shape = {
            {43, {STATE_QUERY_CIPHER, REQ_QUERY}}, {44, {STATE_QUERY_SALT, REQ_QUERY}},
            {23, {CHPWD_CHANGEPWD, REQ_SET}}, {34, {CHPWD_SAVE, REQ_SET}}};
        EXPECT_EQ(blk->m_uState, shape.at(type).first) << type;
        EXPECT_EQ(blk->m_nCmdIndex, shape.at(type).second) << type;
        // A set has to mark the device pending when it is queued. The unanswered cases depend on
        // it: they write CMDSTATE_PENDING back, and the handler must read that as no response.
        if (type == 23 || type == 34) {
            EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
        }
        // Checked while the set is on its way, because the adoption that follows a successful set
        // overwrites the salt buffer with the first 8 raw bytes.
        if (type == 23 && c.word == 0x0004) {
            // The 8 salt characters drawn from the alphabet; the device's own salt still signs the set.
            const auto raw = d->GetRawSalt();
            for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isalnum(raw[i])) << i;
            EXPECT_TRUE(std::equal(raw.begin() + 8, raw.end(), rawBefore.begin() + 8));
            const std::vector<BYTE> buffer = d->GetSaltBuffer();
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), deviceSalt);
        }
        // The word reaches the record just when TLV 43 is asked, as a real reply would, so the
        // handler can't act on it any earlier.
        if (type == 43) d->SetPwdSecurity(c.word);
        if (type == 23 || type == 34) {
            // One error text serves both steps. In save_error_keeps_the_new_password the set
            // succeeds with "flash busy" already in the record, and its Status must still be the
            // bare 7168; the text may show with the failed save alone.
            d->SetCmdState(type == 23 ? c.reply.set : c.reply.save);
            d->SetErrorText(c.reply.error);
        }
    });
    // Compared as whole sequences, so a repeated, missing or reordered request fails the case.
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(dlg->StatusHistory(d), c.statuses);
    EXPECT_EQ(d->GetPassword(), c.adopted ? kNew : kOld);
    EXPECT_EQ(d->GetNewPassword(), kNew) << "both typed passwords stay in the record";
    // The release is the same for success, refusal and failure: not busy, liveness back at 5 and
    // exactly one WM_CLEAR_BUSY. A second post would mean that two paths released the device.
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->GetLiveness(), 5u);
    EXPECT_EQ(dlg->PostCount(WM_CLEAR_BUSY, d), 1);
    EXPECT_EQ(dlg->PostCount(WM_ADD_UNSAVED, d), c.addUnsaved);
    EXPECT_EQ(dlg->PostCount(WM_REMOVE_UNSAVED, d), c.removeUnsaved);
    EXPECT_TRUE(dlg->PendingQueries().empty()) << "never queried again";
    if (!c.log.empty()) {
        EXPECT_TRUE(logger.Has(c.log)) << text::ToUtf8(c.log);
    }
    if (c.adopted) {
        // The salt buffer holds the first 8 raw salt bytes, whatever the mode.
        const std::vector<BYTE> buffer = d->GetSaltBuffer();
        const auto raw = d->GetRawSalt();
        EXPECT_EQ(buffer, std::vector<BYTE>(raw.begin(), raw.begin() + 8));
        EXPECT_EQ(d->GetSalt(), d->GetNewSalt());
    }
    // Neither password may appear in a log line, whichever way the run ended.
    for (const std::wstring& line : logger.lines) {
        EXPECT_EQ(line.find(kOld), std::wstring::npos) << text::ToUtf8(line);
        EXPECT_EQ(line.find(kNew), std::wstring::npos) << text::ToUtf8(line);
    }
}

// GoogleTest accepts letters, digits and underscores in these names and wants them unique, which
// binds the name column of RunCases.
INSTANTIATE_TEST_SUITE_P(Cases, PwdRuns, ::testing::ValuesIn(RunCases()), [](const auto& i) { return std::string(i.param.name); });

TEST_F(PwdFixture, AnAppliedDeviceJoinsTheUnsavedListAndASavedOneLeavesIt) {
    ovDevice* applied = Listed(1, {23, 34});
    ovDevice* saved = Listed(2, {23, 34});
    // Sent and not posted, so the device is on the list before the size is asserted below.
    dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(saved), 0);
    Confirmed(applied, SAVEMODE_APPLY);
    Confirmed(saved, SAVEMODE_UNSAVED_APPLY_SAVE);
    ASSERT_EQ(dlg->UnsavedDevices().size(), 1u);
    for (ovDevice* d : {applied, saved}) Reply(Begin(d));
    // Without TLV 43 both devices go straight to the set. The first round answers two sets, the
    // second the one save of the second device, and the third finds nothing left to answer.
    for (int round = 0; round < 3; ++round)
        for (CMSGCmdBlk* blk : Taken()) {
            blk->m_pDevice->SetCmdState(CMDSTATE_DONE);
            Reply(blk);
        }
    // The list changes are posted messages; they have to be handled before the list is read.
    dlg->Pump();
    EXPECT_EQ(dlg->UnsavedDevices(), (std::list<ovDevice*>{applied}));
    EXPECT_EQ(applied->GetSaveMode(), SAVEMODE_UNSAVED);
    EXPECT_EQ(saved->GetSaveMode(), SAVEMODE_NONE);
    EXPECT_EQ(applied->GetStatus(), k7168);
    EXPECT_EQ(saved->GetStatus(), k7172);
}

TEST_F(PwdFixture, RefusedQueuesAreLoggedWithTheirStateAndReleaseTheDevice) {
    struct Case {
        const char* name;
        std::vector<odp_type_t> tlvs;
        UINT state;  // the block handed back, refused when it queues the next request
        DWORD word;
        // A refused query leaves the Status empty, a refused set shows 7169 and a refused save
        // 7173.
        std::wstring line, status;
        // True for the save case alone: by then the set has been answered with success, so the new
        // password is already in force on the device.
        bool adopted;
    };
    const Case cases[] = {
        {"begin", {23, 43}, STATE_BEGIN, 0, L"[OnWMChangePwd CHPWD_BEGIN] pBlk InsertReq failed", L"", false},
        {"cipher", {23, 43, 44}, STATE_QUERY_CIPHER, 0x0004, L"[OnWMChangePwd CHPWD_QUERY_CIPHER] pBlk InsertReq failed", L"", false},
        {"set", {23, 43}, STATE_QUERY_SALT, 0, L"[OnWMChangePwd CHPWD_QUERY_SALT] pBlk InsertReq failed", k7169, false},
        {"set without TLV 43", {23}, STATE_BEGIN, 0, L"[OnWMChangePwd CHPWD_QUERY_SALT] pBlk InsertReq failed", k7169, false},
        {"save", {23, 34}, CHPWD_CHANGEPWD, 0, L"[OnWMChangePwd CHPWD_CHANGEPWD] pBlk InsertReq failed", Text(7173), true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovDevice* d = Listed(++index, c.tlvs);
        Confirmed(d, SAVEMODE_APPLY_SAVE);
        // The block is put straight into the state under test, so the word and the command state
        // that earlier replies would have left must be filled in by hand.
        d->SetPwdSecurity(c.word);
        d->SetCmdState(CMDSTATE_DONE);
        app.Recorder()->SetRefusing(true);
        auto* blk = Begin(d);
        // This is the state whose reply is being handled, not the one being queued: a block at
        // CHPWD_CHANGEPWD makes the handler queue the save, and that request is refused.
        blk->m_uState = c.state;
        Reply(blk);
        app.Recorder()->SetRefusing(false);
        EXPECT_TRUE(logger.Has(c.line));
        EXPECT_EQ(d->GetStatus(), c.status);
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(dlg->PostCount(WM_CLEAR_BUSY, d), 1);
        EXPECT_EQ(d->GetPassword(), c.adopted ? kNew : kOld);
    }
    // A refused block must not stay in the queue, and no case may go on to a further request.
    EXPECT_EQ(app.Recorder()->Count(), 0u);
}

TEST_F(PwdFixture, BlocksOutsideTheTableAndWithoutAControllerAreDeleted) {
    ovDevice* d = Listed(1, {23});
    Confirmed(d, SAVEMODE_APPLY);
    auto* blk = Begin(d);
    // A state the handler has no entry for. The block is dropped without touching the device,
    // which therefore stays busy.
    blk->m_uState = 9;
    Reply(blk);
    EXPECT_TRUE(d->IsBusy()) << "no restore";
    // With the controller gone there is no queue to hand the next request to, so even a fresh
    // block ends here and the device isn't released.
    app.controller.reset();
    Reply(Begin(d));
    EXPECT_TRUE(d->IsBusy());
    // A message without a block has to be answered with 0 and must not be dereferenced.
    EXPECT_EQ(dlg->SendMessage(WM_CHANGEPWD, 0, 0), 0);
}

// ---- the button ----

TEST_F(PwdFixture, TheButtonHandsTheTickedDevicesToTheDialogAndQueuesOneBlockEach) {
    // The last argument is the image of the check cell: 1 ticked, 0 unticked, 2 greyed. Two of the
    // four rows are ticked, which is the count the dialog must list.
    ovDevice* first = Listed(1, {23, 34}, 1);
    Listed(2, {23, 34}, 0);
    ovDevice* busy = Listed(3, {23, 34}, 2);
    ovDevice* third = Listed(4, {23}, 1);
    busy->SetPassword(L"busy-pass");
    std::vector<optest::Warning> warnings;
    guitest::ModalScript script;
    // Both steps are scripted before the click, because the click returns only after the modal
    // dialogs have closed.
    script.Then(kPwdChangeDlg, [&](QWidget* m) {
        EXPECT_EQ(dynamic_cast<CListCtrl*>(optest::Item(m, 4061))->GetItemCount(), 2);
        // Taken by the dialog: greyed in the list.
        EXPECT_EQ(dlg->DeviceList().GetCellImage(first->GetListRow(), COL_CHECK), 2);
        optest::SetText(m, 4024, kOld);
        optest::SetText(m, 4058, kNew);
        optest::SetText(m, 4062, kNew);
        guitest::Shot(m, "main_pwd_change_dialog");
        optest::Click(m, 4010);
    });
    script.Then(kWarnBox, optest::ReadWarning(warnings));
    Click(4008);
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, Text(7227));
    ExpectStarted({first, third}, CMD_CHANGEPWD, WM_CHANGEPWD);
    // One confirmation gives two modes: the first device has TLV 34 and can save, the third lacks
    // it and can just apply.
    EXPECT_EQ(first->GetSaveMode(), SAVEMODE_APPLY_SAVE);
    EXPECT_EQ(third->GetSaveMode(), SAVEMODE_APPLY);
    EXPECT_EQ(busy->GetPassword(), L"busy-pass");
}

TEST_F(PwdFixture, WithoutATickedRowTheButtonAsksForOne) {
    // A greyed check cell doesn't count as ticked, so this row alone must still bring up the
    // warning.
    Listed(1, {23}, 2);
    DialogScript script(dlg.get());
    script.Then([](QWidget* m) { ClickButton(m, IDOK); });
    Click(4008);
    ASSERT_EQ(script.Dialogs().size(), 1u);
    EXPECT_EQ(script.Dialogs()[0].title, L"Warning!");
    EXPECT_EQ(script.Dialogs()[0].message, Text(7184));
    EXPECT_EQ(app.Recorder()->Count(), 0u);
}

TEST_F(PwdFixture, ABlockTheQueueRefusesAtTheButtonGivesItsDeviceBack) {
    ovDevice* d = Listed(1, {23, 34}, 1);
    // Set before the click, since the block is queued while the click is being handled.
    app.Recorder()->SetRefusing(true);
    guitest::ModalScript script;
    script.Then(kPwdChangeDlg, [&](QWidget* m) {
        optest::SetText(m, 4024, kOld);
        optest::SetText(m, 4058, kNew);
        optest::SetText(m, 4062, kNew);
        optest::Click(m, IDOK);
    });
    script.Then(kWarnBox, [](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); });
    Click(4008);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(logger.Has(L"[OnBtnPwd] pBlk InsertReq failed"));
    EXPECT_EQ(d->GetStatus(), k7169);
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->GetLiveness(), 5u);
    // The record is already right at this point; the row follows once the posted messages have
    // been handled.
    dlg->Pump();
    EXPECT_EQ(dlg->DeviceList().GetCellImage(d->GetListRow(), COL_CHECK), 0);
    EXPECT_EQ(dlg->DeviceList().GetCellText(d->GetListRow(), COL_STATUS).str(), k7169);
}

TEST_F(PwdFixture, CancelQueuesNothingAndReleasesTheDevices) {
    ovDevice* d = Listed(1, {23, 34}, 1);
    d->SetPassword(kOld);
    guitest::ModalScript script;
    script.Then(kPwdChangeDlg, [&](QWidget* m) { optest::Click(m, IDCANCEL); });
    Click(4008);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(app.Recorder()->Count(), 0u);
    EXPECT_FALSE(d->IsBusy());
    // The row was greyed when the dialog took the device, so cancelling has to refresh its check
    // cell, once.
    EXPECT_EQ(dlg->PostCount(WM_UPDATE_CHECK, d), 1);
    EXPECT_EQ(d->GetNewPassword(), L"");
}

} // namespace
