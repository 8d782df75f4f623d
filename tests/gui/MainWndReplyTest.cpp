// The shape every operation reply shares: BEGIN, the password-security and salt phases, the
// result mapping, the restore, refused queues and the log tags.
#include "app/CLangHelper.h"
#include "core/base/TulLog.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/DeviceCells.h"
#include "tests/gui/LoggedWindow.h"
#include "tests/gui/MainWndFixture.h"

#include <gtest/gtest.h>

using namespace mwtest;

namespace {

// These tests run the steps that operation replies have in common, with CMD_REDHCP as the example.
// BEGIN marks the device busy and asks for TLV 43 if the device supports it; the word left by that
// reply decides whether TLV 44 is asked before the operation's own request goes out. Handle plays
// the handler's switch, and a test takes each queued block with Queued, changes the device as the
// reply would, and hands the block back. The busy flag and security word live on the device, so
// they carry from one step to the next. Later tests cover the result text, the restore and refused
// replies.
struct ReplyFixture : LoggedWindow {
    ovDevice* Listed(std::vector<odp_type_t> tlvs) {
        DeviceSpec spec;
        spec.tlvs = std::move(tlvs);
        ovDevice* d = AddDevice(app, spec);
        EXPECT_EQ(dlg->AddDeviceRow(d), 1);
        return d;
    }
    // A first request as an operation queues it: a set of TLV 25 at state 4.
    TestDlg::FirstRequest First(const ReplyOp& op) {
        return [this, &op](CMSGCmdBlk* blk) {
            // Counted before queuing, so a test can tell that the operation's own request was
            // reached.
            ++firstRequests;
            dlg->QueueRequest(blk, op, REQ_SET, 4, {25}, L"QUERY_SALT", 7125);
        };
    }
    // Runs the shared states as the handler's switch would for the block the core hands back.
    void Handle(CMSGCmdBlk* blk, const ReplyOp& op) {
        switch (blk->m_uState) {
        case STATE_BEGIN: dlg->ShapeBegin(blk, op, First(op)); break;
        case STATE_QUERY_CIPHER: dlg->ShapeCipher(blk, op, First(op)); break;
        case STATE_QUERY_SALT: dlg->ShapeSalt(blk, op, First(op)); break;
        // The later states belong to the operation and not to the shared steps, so here the block
        // is just freed.
        default: delete blk; break;
        }
    }
    CMSGCmdBlk* Begin(ovDevice* d, int cmd = CMD_REDHCP) {
        auto* blk = Block(cmd, STATE_BEGIN, d, REQ_SET);
        blk->m_uMsgId = WM_REDHCP;
        return blk;
    }
    // Takes the one block the handler queued.
    CMSGCmdBlk* Queued() {
        std::vector<CMSGCmdBlk*> q = app.Recorder()->Take();
        EXPECT_EQ(q.size(), 1u);
        // Returning null lets the caller's ASSERT_NE stop the test instead of indexing an empty
        // vector.
        return q.empty() ? nullptr : q[0];
    }
    int Tick(ovDevice* d) { return dlg->DeviceList().GetCellImage(d->GetListRow(), COL_CHECK); }
    std::vector<UINT> Posted() {
        std::vector<UINT> ids;
        for (const PostedMessage& m : dlg->RemovePostedMessages(0x400, 0x13FF)) ids.push_back(m.message);
        return ids;
    }

    int firstRequests = 0;
    const ReplyOp& op = *FindReplyOp(CMD_REDHCP);
};

// One way through the security steps. The low byte of the word is the mode: 1 to 4 need the salt
// of TLV 44, other values do not. If the salt is needed and the device lacks TLV 44, both flags
// are false.
struct ModeCase {
    const char* name;
    bool has43, has44;
    DWORD word;          // the word the TLV 43 reply leaves (0xFFFF: unanswered)
    bool saltQuery;      // a TLV 44 query follows
    bool requestSent;    // the operation's own request follows
};

class SecurityModes : public ReplyFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SecurityModes, LeadToTheRequestOrEndWithoutText) {
    const ModeCase& c = GetParam();
    std::vector<odp_type_t> tlvs = {25};
    if (c.has43) tlvs.push_back(43);
    if (c.has44) tlvs.push_back(44);
    ovDevice* d = Listed(tlvs);
    // A word left from an earlier operation. BEGIN must reset it to 0xFFFF, or a device that does
    // not answer would be treated by its old mode.
    d->SetPwdSecurity(0x0202);
    Handle(Begin(d), op);
    EXPECT_TRUE(d->IsBusy());
    EXPECT_EQ(Tick(d), 2);
    EXPECT_EQ(d->GetPwdSecurity(), c.has43 ? 0xFFFFu : 0xFFFFu);
    CMSGCmdBlk* blk = nullptr;
    if (c.has43) {
        blk = Queued();
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(blk->m_uState, STATE_QUERY_CIPHER);
        EXPECT_EQ(blk->m_nCmdIndex, REQ_QUERY);
        EXPECT_EQ(blk->m_TlvList, (OdpTypeList{43}));
        // The test writes the word as the reply would and hands back the same block, which the
        // handler then owns again.
        d->SetPwdSecurity(c.word);
        Handle(blk, op);
        if (c.saltQuery) {
            blk = Queued();
            ASSERT_NE(blk, nullptr);
            EXPECT_EQ(blk->m_uState, STATE_QUERY_SALT);
            EXPECT_EQ(blk->m_TlvList, (OdpTypeList{44}));
            // The block goes back with no salt stored, and the operation's request follows all the
            // same.
            Handle(blk, op);
        }
    }
    if (c.requestSent) {
        blk = Queued();
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(blk->m_uState, 4u);
        EXPECT_EQ(blk->m_nCmdIndex, REQ_SET);
        EXPECT_EQ(blk->m_TlvList, (OdpTypeList{25}));
        EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
        EXPECT_TRUE(d->IsBusy());
        // This block was taken out of the recorder and is not handed to the handler, so the test
        // must free it.
        delete blk;
    } else {
        EXPECT_EQ(app.Recorder()->Count(), 0u);
        // The operation ends quietly: the device is freed and the status stays empty, so the log
        // line is the only trace.
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(d->GetStatus(), L"");
        EXPECT_TRUE(logger.Has(L"[OnWMReDHCP REDHCP_QUERY_CIPHER] not found SALT tlv"));
    }
    EXPECT_EQ(firstRequests, c.requestSent ? 1 : 0);
}

// 0x0105 has low byte 5, outside 1 to 4, and counts as mode 0 despite its high byte 1. 0x0004 has
// high byte 0 and still asks for the salt, so the low byte alone decides. Without TLV 44 modes 1
// and 4 end the operation, while mode 0 never needs it and goes on.
INSTANTIATE_TEST_SUITE_P(
    Words, SecurityModes,
    ::testing::Values(ModeCase{"No43", false, true, 0, false, true}, ModeCase{"Mode0", true, true, 0x0000, false, true},
                      ModeCase{"Unanswered", true, true, 0xFFFF, false, true},
                      ModeCase{"LowByteFiveIsMode0", true, true, 0x0105, false, true},
                      ModeCase{"Mode1", true, true, 0x0101, true, true}, ModeCase{"Mode2", true, true, 0x0202, true, true},
                      ModeCase{"Mode3", true, true, 0x0303, true, true}, ModeCase{"Mode4", true, true, 0x0004, true, true},
                      ModeCase{"Mode1No44", true, false, 0x0101, false, false},
                      ModeCase{"Mode4No44", true, false, 0x0004, false, false},
                      ModeCase{"Mode0No44", true, false, 0x0000, false, true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ReplyFixture, UnsupportedOperationShowsItsNameIn7211) {
    int index = 0;
    for (const ReplyOp& o : ReplyOps()) {
        // An operation that requires no type cannot be unsupported, so it has no such text to
        // check.
        if (o.required.empty()) continue;
        DeviceSpec spec;
        spec.index = ++index;
        spec.tlvs = {4};
        ovDevice* d = AddDevice(app, spec);
        ASSERT_EQ(dlg->AddDeviceRow(d), 1);
        // The request function fails the test if it is called at all, since the check for support
        // must come before any request.
        dlg->ShapeBegin(Block(o.cmd, STATE_BEGIN, d), o, [](CMSGCmdBlk*) { FAIL() << "no request for an unsupported operation"; });
        // For CMD_REBOOT this gives "Not support Reboot Device."
        const std::wstring expected = L"Not support " + CLangHelper::BuiltinText(o.nameId) + L".";
        EXPECT_EQ(d->GetStatus(), expected) << o.handler;
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(d->GetLiveness(), 5u);
    }
    EXPECT_EQ(app.Recorder()->Count(), 0u);
    // The names of 7211, operation by operation.
    const std::pair<int, std::wstring> names[] = {
        {CMD_REDHCP, L"Renew IP address"}, {CMD_REBOOT, L"Reboot Device"}, {CMD_LOCATOR, L"Locator LED"},
        {CMD_WEBSITE, L"Web GUI"}, {CMD_FWUPGRADE, L"Firmware Upgrade"}, {CMD_CHANGEPWD, L"Change Password"},
        {CMD_RESETDEFAULT, L"Reset Configuration to Default"}, {CMD_EXPLICITSAVE, L"Save configurations"},
        {CMD_SKCAC, L"Configure Controller Discovery and SKC Discovery"}, {CMD_SN, L"Serial Number"}};
    // The loop above builds its expected text from the same nameId the window uses, so a wrong id
    // would pass there. Comparing with literal names catches it.
    for (const auto& [cmd, name] : names) EXPECT_EQ(CLangHelper::BuiltinText(FindReplyOp(cmd)->nameId), name);
}

TEST_F(ReplyFixture, RefusedQueuesAtEachState) {
    ovDevice* d = Listed({25, 43, 44});
    app.Recorder()->SetRefusing(true);
    Handle(Begin(d), op);
    EXPECT_TRUE(logger.Has(L"[OnWMReDHCP REDHCP_BEGIN] pBlk InsertReq failed"));
    // A refused security query frees the device without a status text. Only a refusal of the
    // operation's own request, further down, shows one.
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->GetStatus(), L"");

    // The refused block is gone, so the test builds the one that would have come back and sets the
    // busy flag and word by hand.
    auto* cipher = Block(CMD_REDHCP, STATE_QUERY_CIPHER, d);
    d->SetBusy();
    d->SetPwdSecurity(0x0101);
    Handle(cipher, op);
    EXPECT_TRUE(logger.Has(L"[OnWMReDHCP REDHCP_QUERY_CIPHER] pBlk InsertReq failed"));
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->GetStatus(), L"");

    // The first request is tagged with QUERY_SALT, also when the salt was never asked.
    d->SetBusy();
    d->SetPwdSecurity(0x0000);
    Handle(Block(CMD_REDHCP, STATE_QUERY_CIPHER, d), op);
    EXPECT_TRUE(logger.Has(L"[OnWMReDHCP REDHCP_QUERY_SALT] pBlk InsertReq failed"));
    // 7125 is the text id that First passes along with its request.
    EXPECT_EQ(d->GetStatus(), CLangHelper::BuiltinText(7125));
    EXPECT_FALSE(d->IsBusy());
    // One refusal for each of the three steps.
    EXPECT_EQ(app.Recorder()->Refused(), 3);
}

struct ResultCase {
    const char* name;
    int state;
    std::string error;
    std::wstring text;
};

class ResultMapping : public ReplyFixture, public ::testing::WithParamInterface<ResultCase> {};

// The device's command state picks the text: done gives 7123, error gives 7124, and the two
// remaining states tried besides the password error give 7126. The device's own error text is
// added in braces for a plain error only; with the password error, "bad" is left out.
TEST_P(ResultMapping, ShowsTheTextOfTheCommandState) {
    ovDevice* d = Listed({25});
    d->SetBusy();
    // Cleared first, so the 5 checked at the end must come from ShowResult.
    d->ClearLiveness();
    d->SetCmdState(GetParam().state);
    if (!GetParam().error.empty()) d->SetErrorText(GetParam().error);
    Posted();
    dlg->ShowResult(Block(CMD_REDHCP, 5, d), op, 7123, 7124, 7126);
    EXPECT_EQ(d->GetStatus(), GetParam().text);
    // The status is posted before the busy mark is cleared, and the order is part of the check.
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_UPDATE_STATUS, WM_CLEAR_BUSY}));
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->GetLiveness(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    States, ResultMapping,
    ::testing::Values(ResultCase{"Done", CMDSTATE_DONE, "", CLangHelper::BuiltinText(7123)},
                      ResultCase{"ErrorWithoutText", CMDSTATE_ERROR, "", CLangHelper::BuiltinText(7124)},
                      ResultCase{"ErrorWithText", CMDSTATE_ERROR, "busy now", CLangHelper::BuiltinText(7124) + L" { busy now }"},
                      ResultCase{"AuthError", CMDSTATE_AUTH_ERROR, "bad", L"Invalid administrator password"},
                      ResultCase{"NoAnswer", CMDSTATE_PENDING, "", CLangHelper::BuiltinText(7126)},
                      ResultCase{"WaitReboot", CMDSTATE_WAIT_REBOOT, "", CLangHelper::BuiltinText(7126)}),
    [](const auto& i) { return std::string(i.param.name); });

// Restore adds a pending query only if its flag is true and the device has old firmware. The
// second call fails on the firmware and the third on the flag, so one entry remains.
TEST_F(ReplyFixture, RestoreQueriesADeviceOfOldFirmwareAgain) {
    DeviceSpec old;
    old.type = 2;
    old.firmware = "v4.21.3";
    old.tlvs = {25};
    ovDevice* d = AddDevice(app, old);
    ASSERT_EQ(dlg->AddDeviceRow(d), 1);
    DeviceSpec current;
    current.index = 2;
    current.firmware = "V4.21.3";
    ovDevice* e = AddDevice(app, current);
    dlg->Restore(Block(CMD_REDHCP, 5, d), true);
    dlg->Restore(Block(CMD_REDHCP, 5, e), true);
    dlg->Restore(Block(CMD_SN, 5, d), false);
    ASSERT_EQ(dlg->PendingQueries().size(), 1u);
    EXPECT_EQ(dlg->PendingQueries().front(), d);
    EXPECT_TRUE(IsOldFirmware(d));
    EXPECT_FALSE(IsOldFirmware(e));
}

TEST_F(ReplyFixture, ReplyWithoutAControllerIsDeleted) {
    ovDevice* d = Listed({25});
    // Without a controller a valid block gives null, just as an lParam of 0 does, so a handler has
    // to stop when ReplyBlock returns null.
    app.controller.reset();
    EXPECT_EQ(dlg->ReplyBlock(reinterpret_cast<LPARAM>(Block(CMD_REDHCP, 1, d))), nullptr);
    EXPECT_EQ(dlg->ReplyBlock(0), nullptr);
}

} // namespace
