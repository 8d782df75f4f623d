// The reply state machines of renew DHCP, reboot and reset to default: the requests they send,
// the progress of a reboot, the Status texts, the releases and the refused queues.
#include "app/CLangHelper.h"
#include "core/runtime/ovRequest.h"
#include "tests/gui/OperationFixture.h"
#include "tests/gui/OperationWindow.h"

namespace {

using opwnd::DeviceSpec;

// Shared by the three operations. A test starts an operation with Begin and Deliver, takes the
// queued request with Next, and plays the core's reply with Answer.
class Operations : public opwnd::OperationWindow {
protected:
    // A device of old firmware: its restore queries it again.
    DeviceSpec OldFirmware(std::vector<odp_type_t> tlvs) {
        // The firmware string matters: tests that expect QueriedAgain to be true build their
        // device here, while the plain Listed devices aren't checked for it.
        DeviceSpec spec;
        spec.type = 2;
        spec.firmware = "V2.10.4";
        spec.tlvs = std::move(tlvs);
        return spec;
    }
    bool QueriedAgain(ovDevice* d) {
        // Finds the device by its pointer among the queries the window still has to send.
        const auto& pending = dlg->PendingQueries();
        return std::find(pending.begin(), pending.end(), d) != pending.end();
    }
    // The request the handler queued: its kind, state and TLVs.
    static void ExpectRequest(const CMSGCmdBlk* blk, int kind, UINT state, const OdpTypeList& tlvs) {
        // A fatal assertion leaves this helper but not the test that called it. A test that goes
        // on to use the block has to check it for null itself.
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(blk->m_nCmdIndex, kind);
        EXPECT_EQ(blk->m_uState, state);
        EXPECT_EQ(blk->m_TlvList, tlvs);
    }
};

// ---- renew DHCP ----

struct RenewCase {
    const char* name;
    DWORD dhcp;                 // the record's setting after the query
    int setAnswer;              // command state of the renew set's answer
    // 0 where the core leaves the block at its state, as for a success or no answer.
    UINT moveTo;                // the core's move of a failed set
    std::string error;
    std::wstring status;
    // False for a static address. The answer, the move and the error text are then not used, since
    // no set goes out.
    bool renewSent;
};

void PrintTo(const RenewCase& c, std::ostream* os) { *os << c.name; }

class RenewCases : public Operations, public ::testing::WithParamInterface<RenewCase> {};

TEST_P(RenewCases, QueryTheSettingThenRenewOnlyADhcpDevice) {
    const RenewCase& c = GetParam();
    ovDevice* d = ListedAs(OldFirmware({6, 25}));
    // Starts as DHCP in all cases, so the static case shows that the setting is read after the
    // query and not remembered from before it.
    d->SetDhcpSetting(1);
    // A known value to compare with: the query must leave it alone, whereas the set further down
    // must change it to pending.
    d->SetCmdState(CMDSTATE_DONE);
    Deliver(Begin(CMD_REDHCP, d));
    CMSGCmdBlk* blk = Next();
    ExpectRequest(blk, REQ_QUERY, 4, {6});
    EXPECT_EQ(d->GetCmdState(), CMDSTATE_DONE) << "a query marks nothing";
    EXPECT_EQ(StatusCell(d), L"Renewing IP address");
    ExpectHeld(d);
    // Answered or not, the record's setting decides.
    d->SetDhcpSetting(c.dhcp);
    // The query stays unanswered on purpose in all cases. The handler must still go on with
    // whatever setting the record holds.
    Answer(blk, CMDSTATE_PENDING);
    if (c.renewSent) {
        blk = Next();
        ExpectRequest(blk, REQ_SET, 5, {25});
        EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
        EXPECT_EQ(StatusCell(d), L"Renewing IP address");
        // Has to be in the record before the reply is delivered, because the handler builds the
        // Status text from it: "no lease" becomes "Fail to renew IP address { no lease }".
        d->SetErrorText(c.error);
        Answer(blk, c.setAnswer, c.moveTo);
    }
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(StatusCell(d), c.status);
    ExpectReleased(d);
    // A renew that was sent queries the device again even when it failed or got no answer.
    EXPECT_EQ(QueriedAgain(d), c.renewSent) << "the static ending has no old-firmware stamp";
    Shot(std::string("renew_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RenewCases,
    ::testing::Values(RenewCase{"static", 0, 0, 0, "", L"Device is static IP", false},
                      RenewCase{"done", 1, CMDSTATE_DONE, 0, "", L"Renew IP address successfully", true},
                      RenewCase{"error", 1, CMDSTATE_ERROR, 6, "", L"Fail to renew IP address", true},
                      RenewCase{"error_text", 1, CMDSTATE_ERROR, 6, "no lease", L"Fail to renew IP address { no lease }", true},
                      RenewCase{"auth", 1, CMDSTATE_AUTH_ERROR, 6, "", L"Invalid administrator password", true},
                      RenewCase{"silent", 1, CMDSTATE_PENDING, 0, "", L"No response to renew IP address", true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Operations, RenewRefusedAtItsOwnStatesFailsWithItsText) {
    // The blocks are delivered at these two states with the queue refusing, so each tries to queue
    // its follow-up and fails. The two log lines checked after the loop come from the two rounds.
    for (const UINT state : {3u, 4u}) {
        SCOPED_TRACE(state);
        ovDevice* d = Listed({6, 25});
        d->SetDhcpSetting(1);
        // No Begin here, so the busy flag and the message id that a normal start would give are
        // set by hand.
        d->SetBusy();
        app.Recorder()->SetRefusing(true);
        CMSGCmdBlk* blk = mwtest::Block(CMD_REDHCP, state, d);
        blk->m_uMsgId = WM_REDHCP;
        Deliver(blk);
        app.Recorder()->SetRefusing(false);
        EXPECT_EQ(StatusCell(d), L"Fail to renew IP address");
        ExpectReleased(d);
    }
    EXPECT_TRUE(logger.Has(L"[OnWMReDHCP REDHCP_QUERY_SALT] pBlk InsertReq failed"));
    EXPECT_TRUE(logger.Has(L"[OnWMReDHCP REDHCP_QUERY] pBlk InsertReq failed"));
}

// ---- reboot ----

class Reboots : public Operations {
protected:
    // BEGIN to the reboot set; the set block, which the task keeps.
    CMSGCmdBlk* StartReboot(ovDevice* d) {
        // The device has no TLV 43 in the tests that use this, so the first request is already the
        // reboot set.
        Deliver(Begin(CMD_REBOOT, d));
        CMSGCmdBlk* set = Next();
        ExpectRequest(set, REQ_SET, 4, {26});
        EXPECT_EQ(StatusCell(d), L"Rebooting...");
        return set;
    }
    // A progress post of the task: a copy of its block, at the block's state.
    void Progress(const CMSGCmdBlk* task) { Deliver(task->MakeProgressCopy(kSerial)); }
    // An arbitrary number that ties a progress copy to its task; a query made from the copy has to
    // carry it on.
    static constexpr std::uint64_t kSerial = 41;
};

// Follows a whole reboot: the set, three progress posts with a query each, then the final post.
TEST_F(Reboots, EachProgressPostSendsOneSystemMacQueryAndBackEndsIt) {
    DeviceSpec spec = OldFirmware({26});
    spec.tlvs.push_back(34);
    ovDevice* d = ListedAs(spec);
    // The locator and the place on the unsaved list are set so that the end of the reboot can be
    // seen to clear both.
    d->SetLocatorControl(1);
    dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(d), 0);
    CMSGCmdBlk* task = StartReboot(d);
    for (int post = 0; post < 3; ++post) {
        // The first post comes while the device still answers, the later ones after it fell
        // silent. The handler must send the same query in both situations.
        d->SetCmdState(post == 0 ? CMDSTATE_WAIT_REBOOT : CMDSTATE_SILENT);
        const int before = d->GetCmdState();
        Progress(task);
        CMSGCmdBlk* query = Next();
        ExpectRequest(query, REQ_QUERY, 5, {3});
        // Needed although ExpectRequest checks for null too: its assertion leaves the helper
        // alone, and the next line would dereference the pointer.
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->ProgressOf(), kSerial) << "the copy, not the task's block";
        EXPECT_NE(query, task);
        EXPECT_EQ(d->GetCmdState(), before) << "the queries leave the reboot tracking alone";
        EXPECT_EQ(StatusCell(d), L"Rebooting...");
        ExpectHeld(d);
        delete query;  // the controller sends it within the task and deletes it
    }
    d->SetCmdState(CMDSTATE_BACK);
    // State 6 marks the final post. It brings back the task's own block and not a copy, and
    // nothing more may be queued for it.
    task->m_uState = 6;
    Deliver(task);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(StatusCell(d), L"Reboot completed");
    EXPECT_EQ(d->GetLocatorControl(), 0u);
    EXPECT_EQ(dlg->DeviceList().GetCellImage(d->GetListRow(), COL_TYPE), DeviceKind(*d)) << "LED off";
    EXPECT_TRUE(dlg->UnsavedDevices().empty());
    ExpectReleased(d);
    EXPECT_TRUE(QueriedAgain(d));
}

// One way a reboot can end: the command state and error text left in the record, and the Status
// they must give.
struct RebootEnd {
    const char* name;
    int state;
    std::string error;
    std::wstring status;
};

TEST_F(Reboots, TheFinalPostShowsTheResultOfTheCommandState) {
    // CMDSTATE_BACK alone is a success. CMDSTATE_DONE says no more than that the set was answered,
    // not that the device returned, so it ends as a timeout like the silent states.
    const RebootEnd ends[] = {
        {"back", CMDSTATE_BACK, "", L"Reboot completed"},
        {"error", CMDSTATE_ERROR, "", L"Fail to reboot"},
        {"error text", CMDSTATE_ERROR, "busy", L"Fail to reboot { busy }"},
        {"auth", CMDSTATE_AUTH_ERROR, "", L"Invalid administrator password"},
        {"never silent", CMDSTATE_WAIT_REBOOT, "", L"Reboot timed out"},
        {"silent", CMDSTATE_SILENT, "", L"Reboot timed out"},
        {"done", CMDSTATE_DONE, "", L"Reboot timed out"},
        {"no answer", CMDSTATE_PENDING, "", L"Reboot timed out"},
    };
    for (const RebootEnd& e : ends) {
        SCOPED_TRACE(e.name);
        ovDevice* d = Listed({26});
        d->SetLocatorControl(1);
        CMSGCmdBlk* task = StartReboot(d);
        d->SetErrorText(e.error);
        d->SetCmdState(e.state);
        task->m_uState = 6;
        Deliver(task);
        EXPECT_EQ(StatusCell(d), e.status);
        // The locator is cleared when the device is known to have restarted; after any other
        // ending the record keeps its old value.
        EXPECT_EQ(d->GetLocatorControl(), e.state == CMDSTATE_BACK ? 0u : 1u);
        ExpectReleased(d);
    }
}

TEST_F(Reboots, ARefusedFirstQueryReleasesTheDeviceOnceAndTheFinalPostStillEnds) {
    ovDevice* d = Listed({26});
    CMSGCmdBlk* task = StartReboot(d);
    d->SetCmdState(CMDSTATE_WAIT_REBOOT);
    // Drops the release posts made so far, so that one found below belongs to the refused query.
    dlg->RemovePostedMessages(WM_CLEAR_BUSY, WM_CLEAR_BUSY);
    app.Recorder()->SetRefusing(true);
    Progress(task);
    EXPECT_TRUE(logger.Has(L"[OnWMReboot REBOOT_REBOOT] pBlk InsertReq failed"));
    EXPECT_EQ(StatusCell(d), L"Fail to reboot");
    ExpectReleased(d);
    // The task goes on: its later posts are queried, its final post ends it without a second release.
    app.Recorder()->SetRefusing(false);
    Progress(task);
    // The query belongs to the test once it is taken from the queue. It is deleted here, as the
    // controller would do, and the task's block is untouched.
    delete Next();
    EXPECT_FALSE(d->IsBusy());
    int clears = 0;
    d->SetCmdState(CMDSTATE_BACK);
    task->m_uState = 6;
    // Sent directly so that the posts it causes are still waiting when they are counted on the
    // next line. They have to be counted before Pump handles them.
    dlg->SendMessage(WM_REBOOT, 0, reinterpret_cast<LPARAM>(task));
    for (const PostedMessage& m : dlg->RemovePostedMessages(WM_CLEAR_BUSY, WM_CLEAR_BUSY)) clears += m.wParam == reinterpret_cast<WPARAM>(d);
    EXPECT_EQ(clears, 0);
    dlg->Pump();
    EXPECT_EQ(StatusCell(d), L"Reboot completed");
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(Reboots, ALaterRefusedQueryIsOnlyLoggedTheTaskPostsAgain) {
    ovDevice* d = Listed({26});
    CMSGCmdBlk* task = StartReboot(d);
    // One query has to get through first. A refusal of the first one fails the reboot and releases
    // the device; a refusal after that is logged and the device stays held.
    Progress(task);
    delete Next();
    app.Recorder()->SetRefusing(true);
    Progress(task);
    EXPECT_TRUE(logger.Has(L"[OnWMReboot REBOOT_QUERYMAC] pBlk InsertReq failed"));
    EXPECT_EQ(StatusCell(d), L"Rebooting...");
    ExpectHeld(d);
    app.Recorder()->SetRefusing(false);
    Progress(task);
    CMSGCmdBlk* query = Next();
    ExpectRequest(query, REQ_QUERY, 5, {3});
    delete query;
    d->SetCmdState(CMDSTATE_BACK);
    task->m_uState = 6;
    Deliver(task);
    EXPECT_EQ(StatusCell(d), L"Reboot completed");
    ExpectReleased(d);
}

TEST_F(Reboots, RefusedQueuesBeforeTheTaskRuns) {
    // At BEGIN the tag names both states; at the set, the failure text.
    ovDevice* withCipher = Listed({26, 43});
    // The refusal hits different requests. With TLV 43 the first one is the cipher query, which
    // leaves the Status empty; without it the first one is the reboot set, which shows the failure
    // text.
    app.Recorder()->SetRefusing(true);
    Deliver(Begin(CMD_REBOOT, withCipher));
    EXPECT_TRUE(logger.Has(L"[OnWMReboot REBOOT_BEGIN REBOOT_QUERY_CIPHER] pBlk InsertReq failed"));
    EXPECT_EQ(StatusCell(withCipher), L"");
    ExpectReleased(withCipher);
    ovDevice* plain = Listed({26});
    Deliver(Begin(CMD_REBOOT, plain));
    EXPECT_TRUE(logger.Has(L"[OnWMReboot REBOOT_QUERY_SALT] pBlk InsertReq failed"));
    EXPECT_EQ(StatusCell(plain), L"Fail to reboot");
    ExpectReleased(plain);
}

TEST_F(Reboots, TheOperationsOwnBlockBackAtItsSetStateEndsInsteadOfQueryingForever) {
    // No task could be started for the set: the block itself comes back at state 4.
    ovDevice* d = Listed({26});
    CMSGCmdBlk* set = StartReboot(d);
    // The block isn't a progress copy, so it must not be answered with another MAC query, which
    // would come back in the same way. With the command state still pending the end is a timeout.
    Answer(set, CMDSTATE_PENDING);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(StatusCell(d), L"Reboot timed out");
    ExpectReleased(d);
}

// ---- reset to default ----

struct ResetCase {
    // One answer to the reset set: the command state, the state the core moves the block to, the
    // error text, and the Status expected from them.
    const char* name;
    int state;
    UINT moveTo;
    std::string error;
    std::wstring status;
};

TEST_F(Operations, ResetEndsWithItsTextsAndASuccessStoresTheFactoryPassword) {
    const ResetCase cases[] = {
        {"done", CMDSTATE_DONE, 0, "", L"Reset configuration to default successfully"},
        {"error", CMDSTATE_ERROR, 5, "locked", L"Fail to reset configuration to default { locked }"},
        {"auth", CMDSTATE_AUTH_ERROR, 5, "", L"Invalid administrator password"},
        {"no answer", CMDSTATE_PENDING, 0, "", L"No response to reset configuration to default"},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ovDevice* d = ListedAs(OldFirmware({36}));
        // Differs from the factory password, so the check below can tell a replaced password from
        // a kept one.
        d->SetPassword(L"typed-pw");
        Deliver(Begin(CMD_RESETDEFAULT, d));
        CMSGCmdBlk* set = Next();
        ExpectRequest(set, REQ_SET, 4, {36});
        EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
        EXPECT_EQ(StatusCell(d), L"Updating...");
        d->SetErrorText(c.error);
        Answer(set, c.state, c.moveTo);
        EXPECT_EQ(StatusCell(d), c.status);
        // The device accepts its factory password only after a reset that succeeded. After an
        // error, a wrong password or no answer the typed one must stay.
        EXPECT_EQ(d->GetPassword(), c.state == CMDSTATE_DONE ? ovRequest::FactoryPassword() : L"typed-pw");
        ExpectReleased(d);
        // Holds for failures as well: a reset without an answer may still have changed the device,
        // so its record is read again.
        EXPECT_TRUE(QueriedAgain(d));
    }
    // For a device with no TLV 43 the set is the first request, so a refusal at the start already
    // shows the failure text.
    app.Recorder()->SetRefusing(true);
    ovDevice* d = Listed({36});
    Deliver(Begin(CMD_RESETDEFAULT, d));
    EXPECT_EQ(StatusCell(d), L"Fail to reset configuration to default");
    EXPECT_TRUE(logger.Has(L"[OnWMResetDefault RESETDEFAULT_QUERY_SALT] pBlk InsertReq failed"));
}

TEST_F(Operations, AfterAResetTheNextPromptOffersTheFactoryPassword) {
    ovDevice* d = Listed({27, 36});
    d->SetPassword(L"typed-pw");
    Deliver(Begin(CMD_RESETDEFAULT, d));
    Answer(Next(), CMDSTATE_DONE);
    // Ticked again after the reset, because the next button works on ticked rows.
    SetTick(d);
    std::wstring offered;
    guitest::ModalScript script;
    script.Then(1005, [&](QWidget* m) {
        // Read before the cancel, while the dialog and its edit field still exist.
        offered = optest::Edit(m, 4024)->text().toStdWString();
        optest::Click(m, IDCANCEL);
    });
    // Returns after the modal dialog has closed, so the offered text is filled in by the time it
    // is compared.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4005, BN_CLICKED), 0);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(offered, ovRequest::FactoryPassword());
}

} // namespace
