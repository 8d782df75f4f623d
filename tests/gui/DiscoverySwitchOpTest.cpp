// Switching controller and cloud discovery from the main window: the button, the dialog and the
// question, and the reply handler's sets of TLV 45 and 46 with their texts and rollbacks.
#include "app/CLangHelper.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CTransParentButtonII.h"
#include "mainwnd/DiscoverySwitchOperation.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/OperationFixture.h"
#include "tests/gui/OperationWindow.h"

#include <gtest/gtest.h>

using namespace mwtest;

namespace {

// Drives the discovery switch in two halves. The button tests click through the real dialogs,
// using steps laid down before the click that opens them, and look at the blocks that get queued.
// The reply tests skip the dialogs: Confirmed puts a device into the state that OK leaves, and a
// command block then goes through the handler, either with a played core answering or with its
// state set by hand. Both halves meet in the device's two flags, their saved copies and their
// pending marks, which decide what is sent and what is rolled back.
constexpr unsigned kDiscoveryDlg = 1006, kQuestion = 1018;
constexpr int kCloudToggle = 4111, kControllerToggle = 4112;

// Expected texts come from the built-in table by number, so a change of wording there does not
// break the tests.
std::wstring Text(UINT id) { return CLangHelper::BuiltinText(id); }

struct SkcFixture : OperationWindow {
    // The device as the dialog's OK leaves it: saved copies of the flags, the changed ones with
    // their marks.
    static void Confirmed(ovDevice* d, int cloudTo, int acTo) {
        d->SetPassword(L"admin-pass");
        d->SetNewPassword(L"admin-pass");
        // Both flags are 1 when their copies are saved, so a flag rolled back reads 1 in these
        // tests. With cloudTo 0 the cloud flag becomes 0, its copy stays 1 and its mark is 1. With
        // -1 the flag stays 1 and its mark 0.
        d->SetSkyvane(1);
        d->SetAcDiscovery(1);
        // The copies must be taken before the new values are written below, or a rollback would
        // bring back the new value.
        d->SaveSkyvane();
        d->SaveAcDiscovery();
        d->SetSkyvanePending(0);
        d->SetAcDiscoveryPending(0);
        if (cloudTo >= 0) {
            d->SetSkyvane(static_cast<DWORD>(cloudTo));
            d->SetSkyvanePending(1);
        }
        if (acTo >= 0) {
            d->SetAcDiscovery(static_cast<DWORD>(acTo));
            d->SetAcDiscoveryText(std::wstring_view(acTo ? L"auto" : L"disable"));
            d->SetAcDiscoveryPending(1);
        }
        // The device starts out busy and with its liveness cleared, so the tests can see that the
        // handler gives it back.
        d->SetBusy();
        d->ClearLiveness();
    }
    static CMSGCmdBlk* Begin(ovDevice* d) { return OperationWindow::Begin(CMD_SKCAC, WM_SKYVANE, d); }
    void Reply(CMSGCmdBlk* blk) { OperationWindow::Reply(WM_SKYVANE, blk); }
};

// ---- the reply state machine ----

struct SetReply {
    int state = CMDSTATE_DONE;
    std::string error;
};

// One run of the reply handler: what the device supports and what was changed, how the core
// answers each set, and the requests, status texts and flags expected from it. The status list is
// the full history in order, not just the last text.
struct RunCase {
    const char* name;
    std::vector<odp_type_t> tlvs;
    int cloudTo, acTo;  // the flags the dialog wrote (-1: unchanged)
    SetReply cloud, controller;
    std::vector<OdpTypeList> requests;  // after the cipher query
    std::vector<std::wstring> statuses;
    DWORD cloudAfter, acAfter;
};

// Found by GoogleTest through the argument's namespace. Without it a failing case would be printed
// as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const std::wstring kUpdating = Text(7278);

// The cloud set (45) goes before the controller set (46). An error reply keeps the written flag
// and lets the next set go out. A wrong password or no answer ends the run and restores the flags
// not yet settled: with both changed, a cloud failure of that kind gives 1 and 1, while a
// controller failure after a good cloud set gives 0 and 1. Two different error texts are both
// shown, equal ones once.
std::vector<RunCase> RunCases() {
    const OdpTypeList c45{45}, c46{46};
    const std::vector<odp_type_t> both = {43, 45, 46};
    // Silence is played by leaving the device at pending, the state it already has when a set goes
    // out.
    const SetReply ok{}, auth{CMDSTATE_AUTH_ERROR, ""}, silent{CMDSTATE_PENDING, ""};
    return {
        {"both_changed", both, 0, 0, ok, ok, {c45, c46}, {kUpdating, kUpdating, Text(7276)}, 0, 0},
        {"only_the_controller", both, -1, 0, ok, ok, {c46}, {kUpdating, Text(7274)}, 1, 0},
        {"only_the_cloud", both, 0, -1, ok, ok, {c45}, {kUpdating, Text(7272)}, 0, 1},
        {"controller_only_device_with_the_cloud_changed", {43, 46}, 0, -1, ok, ok, {}, {}, 0, 1},
        {"neither_tlv", {43}, 0, 0, ok, ok, {}, {L"Not support Configure Controller Discovery and SKC Discovery."}, 0, 0},
        {"cloud_error_with_text_keeps_its_flag", both, 0, -1, {CMDSTATE_ERROR, "cloud locked"}, ok, {c45},
         {kUpdating, Text(7273) + L" { cloud locked }"}, 0, 1},
        {"cloud_error_without_text", both, 0, -1, {CMDSTATE_ERROR, ""}, ok, {c45}, {kUpdating, Text(7273)}, 0, 1},
        {"cloud_wrong_password_rolls_both_back", both, 0, 0, auth, ok, {c45}, {kUpdating, Text(7179)}, 1, 1},
        {"cloud_unanswered_rolls_both_back", both, 0, 0, silent, ok, {c45}, {kUpdating, Text(7271)}, 1, 1},
        {"controller_error_with_text", both, -1, 0, ok, {CMDSTATE_ERROR, "no controller"}, {c46},
         {kUpdating, Text(7275) + L" { no controller }"}, 1, 0},
        {"controller_wrong_password", both, -1, 0, ok, auth, {c46}, {kUpdating, Text(7179)}, 1, 1},
        {"controller_unanswered", both, -1, 0, ok, silent, {c46}, {kUpdating, Text(7271)}, 1, 1},
        // Both sent: the failed set's own text; 7276 only when both went through.
        {"both_sent_cloud_failed", both, 0, 0, {CMDSTATE_ERROR, "cloud locked"}, ok, {c45, c46},
         {kUpdating, kUpdating, Text(7273) + L" { cloud locked }"}, 0, 0},
        {"both_sent_controller_failed", both, 0, 0, ok, {CMDSTATE_ERROR, "no controller"}, {c45, c46},
         {kUpdating, kUpdating, Text(7275) + L" { no controller }"}, 0, 0},
        {"both_sent_both_failed", both, 0, 0, {CMDSTATE_ERROR, "cloud locked"}, {CMDSTATE_ERROR, "no controller"}, {c45, c46},
         {kUpdating, kUpdating, Text(7277) + L" { cloud locked } { no controller }"}, 0, 0},
        {"both_sent_same_text_once", both, 0, 0, {CMDSTATE_ERROR, "locked"}, {CMDSTATE_ERROR, "locked"}, {c45, c46},
         {kUpdating, kUpdating, Text(7277) + L" { locked }"}, 0, 0},
        {"both_sent_controller_wrong_password", both, 0, 0, ok, auth, {c45, c46}, {kUpdating, kUpdating, Text(7179)}, 0, 1},
        {"both_sent_controller_unanswered", both, 0, 0, {CMDSTATE_ERROR, "cloud locked"}, silent, {c45, c46},
         {kUpdating, kUpdating, Text(7271)}, 0, 1},
    };
}

// The fixture is already a GoogleTest class, so the parameter comes in through the bare interface.
// TestWithParam would bring a second test base.
class SkcRuns : public SkcFixture, public ::testing::WithParamInterface<RunCase> {};

// The core's part, played here: the security word (mode 0) and the result of each set.
TEST_P(SkcRuns, SendTheChangedFlagsAndRollBackWhatFailed) {
    const RunCase& c = GetParam();
    ovDevice* d = Listed(1, c.tlvs);
    Confirmed(d, c.cloudTo, c.acTo);
    std::vector<OdpTypeList> requests;
    // The callback stands in for the core and is called for the blocks the handler queues. The
    // first TLV of a block tells the requests apart: 43 is answered with a security word, 45 and
    // 46 with the result the case gives.
    PlayCore(WM_SKYVANE, Begin(d), [&](CMSGCmdBlk* blk) {
        const odp_type_t type = blk->m_TlvList[0];
        if (type == 43) {
            d->SetPwdSecurity(0);
        } else {
            requests.push_back(blk->m_TlvList);
            EXPECT_EQ(blk->m_nCmdIndex, REQ_SET);
            EXPECT_EQ(blk->m_uState, type == 45 ? SKCAC_SET_SKC : SKCAC_SET_AC);
            // Pending has to be set before the request leaves. Otherwise the result of the set
            // before could be taken for the answer to this one.
            EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
            // The core empties the error text before it builds a set.
            d->ClearErrorText();
            const SetReply& r = type == 45 ? c.cloud : c.controller;
            d->SetCmdState(r.state);
            d->SetErrorText(r.error);
        }
    });
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(dlg->StatusHistory(d), c.statuses);
    EXPECT_EQ(d->GetSkyvane(), c.cloudAfter);
    EXPECT_EQ(d->GetAcDiscovery(), c.acAfter);
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->GetLiveness(), 5u);
    // Posted exactly once, whichever way the run ended, so the row is released and not released
    // twice.
    EXPECT_EQ(dlg->PostCount(WM_CLEAR_BUSY, d), 1);
    EXPECT_EQ(dlg->PostCount(WM_UPDATE_DISCOVERY, d), 0) << "the cell follows the next information reply";
    EXPECT_TRUE(dlg->PendingQueries().empty());
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SkcRuns, ::testing::ValuesIn(RunCases()), [](const auto& i) { return std::string(i.param.name); });

TEST_F(SkcFixture, RefusedQueuesAreLoggedAndRollTheChangedFlagsBack) {
    struct Case {
        const char* name;
        std::vector<odp_type_t> tlvs;
        int cloudTo, acTo;
        UINT state;  // the block handed back, refused when it queues the next request
        int cmdState;
        std::wstring line, status;
        DWORD cloudAfter, acAfter;
    };
    // How much is rolled back depends on how far the run had come. When the queue refuses the
    // first set, both flags read 1. When it refuses the controller set after the cloud set is
    // done, the cloud flag keeps its 0 and the controller flag alone goes back to 1.
    const Case cases[] = {
        {"begin", {43, 45, 46}, 0, 0, STATE_BEGIN, 0, L"[OnWMSkyvane SKCAC_BEGIN] pBlk InsertReq failed", L"", 0, 0},
        {"cloud set", {45, 46}, 0, 0, STATE_QUERY_SALT, 0, L"[OnWMSkyvane SKCAC_QUERY_SALT] pBlk InsertReq failed", Text(7273), 1, 1},
        {"controller set", {45, 46}, -1, 0, STATE_QUERY_SALT, 0, L"[OnWMSkyvane SKCAC_QUERY_SALT] pBlk InsertReq failed", Text(7275), 1, 1},
        {"controller after the cloud", {45, 46}, 0, 0, SKCAC_SET_SKC, CMDSTATE_DONE, L"[OnWMSkyvane SKCAC_SET_SKC] pBlk InsertReq failed",
         Text(7275), 0, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logger serves all cases, so an earlier line could satisfy the check for this one.
        logger.lines.clear();
        ovDevice* d = Listed(++index, c.tlvs);
        Confirmed(d, c.cloudTo, c.acTo);
        // No core is played here, so the security word that a cipher reply would bring is set by
        // hand.
        d->SetPwdSecurity(0);
        d->SetCmdState(c.cmdState);
        app.Recorder()->SetRefusing(true);
        CMSGCmdBlk* blk = Begin(d);
        // Puts the block at the step under test, so the handler goes on from there without the
        // steps before it.
        blk->m_uState = c.state;
        Reply(blk);
        app.Recorder()->SetRefusing(false);
        EXPECT_TRUE(logger.Has(c.line));
        EXPECT_EQ(d->GetStatus(), c.status);
        EXPECT_EQ(d->GetSkyvane(), c.cloudAfter);
        EXPECT_EQ(d->GetAcDiscovery(), c.acAfter);
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(dlg->PostCount(WM_CLEAR_BUSY, d), 1);
    }
    // A refused block is not kept by the recorder, so after four refusals the count is still zero.
    EXPECT_EQ(app.Recorder()->Count(), 0u);
}

TEST_F(SkcFixture, AModeWithoutSaltSupportEndsWithoutText) {
    ovDevice* d = Listed(1, {43, 45});
    Confirmed(d, 0, -1);
    // This mode needs a salt, but the device lists only 43 and 45. The handler has to end the run
    // there, before any set is queued.
    d->SetPwdSecurity(0x0202);
    CMSGCmdBlk* blk = Begin(d);
    blk->m_uState = STATE_QUERY_CIPHER;
    Reply(blk);
    EXPECT_TRUE(logger.Has(L"[OnWMSkyvane SKCAC_QUERY_CIPHER] not found SALT tlv"));
    EXPECT_EQ(d->GetStatus(), L"");
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(app.Recorder()->Count(), 0u);
}

// ---- the button, the dialog and the question ----

class SkcButton : public SkcFixture {
protected:
    // Opens the dialog from the button, clicks the toggles, types the password, presses OK and
    // answers the question with its button; the question's texts are read.
    void Run(int cloudClicks, int acClicks, int answer) {
        // The steps are laid down before the button is clicked, because the click does not return
        // until the dialogs it opens have closed.
        guitest::ModalScript script;
        script.Then(kDiscoveryDlg, [&](QWidget* m) {
            listed = dynamic_cast<CListCtrl*>(optest::Item(m, 4113))->GetItemCount();
            // Each click flips the toggle, so the number of clicks fixes where it ends. Zero
            // leaves it as the dialog opened it.
            for (int i = 0; i < cloudClicks; ++i)
                QTest::mouseClick(optest::Item(m, kCloudToggle)->Widget(), Qt::LeftButton);
            for (int i = 0; i < acClicks; ++i)
                QTest::mouseClick(optest::Item(m, kControllerToggle)->Widget(), Qt::LeftButton);
            optest::SetText(m, 4110, L"typed-pass");
            // OK is enabled only some time after the password is in, and a click on a disabled
            // button would do nothing.
            EXPECT_TRUE(guitest::WaitFor([&] { return optest::Item(m, IDOK)->IsWindowEnabled() != FALSE; }));
            optest::Click(m, IDOK);
        });
        script.Then(kQuestion, [&](QWidget* m) {
            // The texts are copied while the question is open, since the answer closes it.
            question = {optest::ItemText(m, 4093), optest::ItemText(m, 4094), optest::ItemText(m, IDOK), optest::ItemText(m, IDCANCEL)};
            guitest::Shot(m, "main_discovery_question");
            optest::Click(m, answer);
        });
        Click(4009);
        // Shows that both dialogs came up and were answered. Without it, a missing question would
        // leave the fields empty and nothing else.
        EXPECT_TRUE(script.Done());
    }
    int listed = 0;
    std::vector<std::wstring> question;
};

TEST_F(SkcButton, YesQueuesOneBlockPerListedDeviceWithTheFlagsAlreadyWritten) {
    // The last argument is the picture in the check column. Rows with 1 are ticked and go to the
    // dialog; the row with 2 is busy and the row with 0 unticked, so two of the four are listed.
    ovDevice* a = Listed(1, {45, 46}, 1);
    ovDevice* busy = Listed(2, {45, 46}, 2);
    ovDevice* b = Listed(3, {45}, 1);
    Listed(4, {45, 46}, 0);
    // Both toggles to "off" (ticked box).
    Run(2, 2, IDOK);
    EXPECT_EQ(listed, 2) << "the busy row is not handed to the dialog";
    EXPECT_EQ(question, (std::vector<std::wstring>{L"Warning!", Text(7258), L"Yes", L"No"}));
    ExpectStarted({a, b}, CMD_SKCAC, WM_SKYVANE);
    for (ovDevice* d : {a, b}) {
        EXPECT_EQ(d->GetSkyvane(), 0u);
        EXPECT_EQ(d->IsSkyvanePending(), 1u);
        EXPECT_EQ(d->GetAcDiscovery(), 0u) << "written into every listed device";
        EXPECT_EQ(d->IsAcDiscoveryPending(), 1u);
        EXPECT_EQ(d->GetPassword(), L"typed-pass");
    }
    // This device is marked busy by its picture alone. Its own flag was never set, so a false here
    // shows that the run left it untouched.
    EXPECT_FALSE(busy->IsBusy());
}

TEST_F(SkcButton, NoRestoresTheFlagsOfTheDialogsModeAndReleasesTheDevices) {
    ovDevice* a = Listed(1, {46}, 1);
    ovDevice* b = Listed(2, {46}, 1);
    // The cloud flag gets a value of its own, so that a restore reaching it by mistake would show.
    for (ovDevice* d : {a, b}) d->SetSkyvane(0);
    Run(0, 2, IDCANCEL);
    EXPECT_EQ(app.Recorder()->Count(), 0u);
    for (ovDevice* d : {a, b}) {
        EXPECT_EQ(d->GetAcDiscovery(), 1u) << "back to its copy";
        EXPECT_EQ(d->GetAcDiscoveryText(), L"disable") << "the text is not restored";
        EXPECT_EQ(d->IsAcDiscoveryPending(), 1u) << "the marks stay";
        EXPECT_EQ(d->GetSkyvane(), 0u) << "mode 2 leaves the cloud flag alone";
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(d->GetLiveness(), 5u);
        EXPECT_EQ(dlg->PostCount(WM_UPDATE_CHECK, d), 1);
    }
}

TEST_F(SkcButton, ABlockTheQueueRefusesAtYesRollsItsFlagsBackAndGivesTheDeviceBack) {
    ovDevice* cloudFirst = Listed(1, {45, 46}, 1);
    ovDevice* controllerOnly = Listed(2, {46}, 1);
    // Switched on before the dialogs open, so the blocks made at Yes are the ones turned away.
    app.Recorder()->SetRefusing(true);
    Run(2, 2, IDOK);
    EXPECT_TRUE(logger.Has(L"[OnBtnSKC] pBlk InsertReq failed"));
    // The text belongs to the set that would have gone first: the cloud's for a device with both
    // TLVs, the controller's for one with 46 alone.
    EXPECT_EQ(cloudFirst->GetStatus(), Text(7273));
    EXPECT_EQ(controllerOnly->GetStatus(), Text(7275));
    for (ovDevice* d : {cloudFirst, controllerOnly}) {
        EXPECT_EQ(d->GetSkyvane(), 1u);
        EXPECT_EQ(d->GetAcDiscovery(), 1u);
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(dlg->PostCount(WM_CLEAR_BUSY, d), 1);
    }
    // The check column is updated by posted messages, so the picture changes only once they are
    // handled.
    dlg->Pump();
    EXPECT_EQ(dlg->DeviceList().GetCellImage(cloudFirst->GetListRow(), COL_CHECK), 0);
}

TEST_F(SkcButton, CancelInTheDialogAsksNothingAndWithoutATickedRowTheButtonWarns) {
    ovDevice* d = Listed(1, {45}, 1);
    guitest::ModalScript script;
    // The script ends with this step, so the question has no answer ready and must not appear.
    script.Then(kDiscoveryDlg, [](QWidget* m) { optest::Click(m, IDCANCEL); });
    Click(4009);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->IsSkyvanePending(), 0u);
    EXPECT_EQ(dlg->PostCount(WM_UPDATE_CHECK, d), 1);

    // Handles the posted check update first. Left waiting, it could later overwrite the picture
    // set by hand on the next line.
    dlg->Pump();
    dlg->DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, 2);
    DialogScript warn(dlg.get());
    warn.Then([](QWidget* m) { ClickButton(m, IDOK); });
    Click(4009);
    ASSERT_EQ(warn.Dialogs().size(), 1u);
    EXPECT_EQ(warn.Dialogs()[0].message, Text(7184));
    EXPECT_EQ(app.Recorder()->Count(), 0u);
}

} // namespace
