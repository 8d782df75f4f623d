/*
 * Follows command blocks from the controller's queue through tasks and replies back to the window,
 * then checks the factory's registry rules directly. A pipeline test sets a script, queues a block
 * and takes the reply, whose step and the device's command state tell how the command ended. A
 * queued block belongs to the pipeline until TakeBlock returns it, and Blk then frees it.
 * Time-outs are reached by advancing the tick clock, which must wait until the threads have
 * reached the state under test. Long commands also post progress copies, while the block first
 * queued comes back at the end.
 */
#include "PipelineFixture.h"

#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/protocol/ovPacket.h"
#include "core/runtime/CommonRun.h"
#include "core/runtime/IInvoke.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/TickClock.h"

#include <memory>
#include <thread>

namespace {

const Mac kDevA = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const Mac kDevB = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
// No test adds a record for this address; it only appears as the Ethernet source of a relayed
// reply and as the sender of an error.
const Mac kRelay = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};

using Blk = std::unique_ptr<CMSGCmdBlk>;

// The transaction id stays zero, so the wire fills in that of the request being answered.
OdpReply Reply(WORD code, const Mac& sender, std::vector<std::pair<BYTE, std::vector<BYTE>>> tlvs = {}) {
    OdpReply reply;
    reply.code = code;
    reply.sender = sender;
    reply.tlvs = std::move(tlvs);
    return reply;
}

// TLV 3 repeats the sender's address and TLV 4 carries the model with its terminating zero.
OdpReply DiscoveryReply(const Mac& sender, const char* model) {
    return Reply(ODP_DISCOVERY_RESPONSE, sender,
                 {{2, {4, 5}}, {3, std::vector<BYTE>(sender.begin(), sender.end())}, {4, Text(model)}});
}

// A device that answers every request of one code with the given TLVs.
ScriptedWire::Script AnswerEvery(WORD requestCode, WORD replyCode, const Mac& device,
                                 std::vector<std::pair<BYTE, std::vector<BYTE>>> tlvs = {}) {
    // Captures by copy because the script outlives this call. A request with another code gets no
    // reply at all, which looks like a silent device.
    return [=](const OdpRequest& request) {
        std::vector<OdpReply> replies;
        if (request.code == requestCode)
            replies.push_back(Reply(replyCode, device, tlvs));
        return replies;
    };
}

// Step 1 needs no device: the block returns with its step unchanged and the engine sends nothing.
TEST_F(PipelineTest, StepOneComesStraightBackWithoutAFrame) {
    ovDevice* device = AddDevice(kDevA);
    Queue(NewBlock(CMD_IPCONFIG, REQ_QUERY, 1, device, {43}, WM_IPCONFIG));
    Blk reply(m_window.TakeBlock(WM_IPCONFIG));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->m_uState, 1u);
    EXPECT_EQ(m_pWire->SentCount(), 0);
}

TEST_F(PipelineTest, InvalidBlocksAreRefused) {
    ovDevice* device = AddDevice(kDevA);
    for (int id : {0, 6022}) {
        // A refused block stays with its owner, so Blk frees it and InsertReq only borrows the
        // pointer.
        Blk block(NewBlock(id, REQ_QUERY, 2, device, {4}, WM_IPCONFIG));
        EXPECT_FALSE(m_pController->InsertReq(block.get()));
    }
}

TEST_F(PipelineTest, QueryAnsweredOnceEndsTheTask) {
    ovDevice* device = AddDevice(kDevA);
    m_pWire->SetScript(
        AnswerEvery(ODP_QUERY_REQUEST, ODP_QUERY_RESPONSE, kDevA, {{4, Text("AP-9")}, {5, Text("V1.2")}}));
    Queue(NewBlock(CMD_IPCONFIG, REQ_QUERY, 2, device, {4, 5}, WM_IPCONFIG));
    Blk reply(m_window.TakeBlock(WM_IPCONFIG));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->m_uState, 2u);
    EXPECT_EQ(reply->m_nResult, 0);
    EXPECT_EQ(device->GetModel(), L"AP-9");
    EXPECT_EQ(device->GetFwVersion(), L"V1.2");
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_PENDING); // a query leaves it alone
    // Checked straight after the block was taken, so the task must have left the registry and
    // given back its transaction id before the reply is posted. Posting first would make these
    // lines race.
    EXPECT_FALSE(m_pFactory->IsBusy(device->GetId()));
    EXPECT_FALSE(m_pFactory->HasTransId(device->GetTransId()));
    EXPECT_TRUE(device->IsMarkedAlive());
}

// Both kinds start as pending, set by the engine before sending. Only the set reply moves the
// state to done; the get reply leaves it pending, just as a query would.
TEST_F(PipelineTest, SignedGetAndSetReplies) {
    struct Case {
        int kind;
        WORD requestCode, replyCode;
        std::vector<std::pair<BYTE, std::vector<BYTE>>> tlvs;
        int expectedState;
    };
    const Case cases[] = {
        {REQ_GET, ODP_GET_REQUEST, ODP_GET_RESPONSE, {{22, Text("lobby")}}, CMDSTATE_PENDING},
        {REQ_SET, ODP_SET_REQUEST, ODP_SET_RESPONSE, {}, CMDSTATE_DONE},
    };
    ovDevice* device = AddDevice(kDevA);
    // Old and new password are equal, so request and reply use the same credential and the test
    // does not depend on when the record switches between them.
    device->SetPassword(L"secret");
    device->SetNewPassword(L"secret");
    for (const Case& c : cases) {
        device->SetSystemName(std::wstring_view(L"lobby"));
        m_pWire->SetScript(AnswerEvery(c.requestCode, c.replyCode, kDevA, c.tlvs));
        Queue(NewBlock(CMD_IPCONFIG, c.kind, 14, device, {22}, WM_IPCONFIG));
        Blk reply(m_window.TakeBlock(WM_IPCONFIG));
        ASSERT_TRUE(reply);
        EXPECT_EQ(device->GetCmdState(), c.expectedState) << c.kind;
        EXPECT_TRUE(device->IsRespPhase());
        EXPECT_EQ(device->GetSystemName(), L"lobby");
    }
}

// Error code 1 becomes an authentication error and 3 a plain error. The step moves on by one for
// the first three commands, such as 4 to 5, while CMD_IPCONFIG stays at 14.
TEST_F(PipelineTest, ErrorReplyMovesTheStepAndSetsTheCommandState) {
    struct Case {
        int cmd;
        UINT step;
        BYTE errorCode;
        UINT msg;
        UINT expectedStep;
        int expectedState;
    };
    const Case cases[] = {
        {CMD_RESETDEFAULT, 4, 1, WM_RESETDEFAULT, 5, CMDSTATE_AUTH_ERROR},
        {CMD_EXPLICITSAVE, 4, 3, WM_EXPLICITSAVE, 5, CMDSTATE_ERROR},
        {CMD_REDHCP, 5, 3, WM_REDHCP, 6, CMDSTATE_ERROR},
        {CMD_IPCONFIG, 14, 3, WM_IPCONFIG, 14, CMDSTATE_ERROR},
    };
    ovDevice* device = AddDevice(kDevA);
    for (const Case& c : cases) {
        // The text follows four leading bytes in the value, so the record's error text is the last
        // two, "no".
        m_pWire->SetScript(AnswerEvery(ODP_SET_REQUEST, ODP_ERROR_RESPONSE, kDevA,
                                       {{1, {c.errorCode, 36, 0x00, 0x07, 'n', 'o'}}}));
        Queue(NewBlock(c.cmd, REQ_SET, c.step, device, {36}, c.msg));
        Blk reply(m_window.TakeBlock(c.msg));
        ASSERT_TRUE(reply) << c.cmd;
        EXPECT_EQ(reply->m_uState, c.expectedStep) << c.cmd;
        EXPECT_EQ(device->GetCmdState(), c.expectedState) << c.cmd;
        EXPECT_EQ(device->GetErrorText(), L"no") << c.cmd;
    }
}

// No script is set, so nothing answers. The step stays at 5, where the error case above moves the
// same command to 6, which lets the window tell a time-out from an error.
TEST_F(PipelineTest, NoReplyEndsAtTheTimeOutWithTheStateUntouched) {
    ovDevice* device = AddDevice(kDevA);
    Queue(NewBlock(CMD_REDHCP, REQ_SET, 5, device, {25}, WM_REDHCP));
    // Advances 20 s of tick time per round, so the time-out is reached within a few rounds.
    Blk reply(AdvanceUntil(WM_REDHCP, 20000));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->m_uState, 5u);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_PENDING);
}

// With security word 2 the record falls back to 0xFFFF and to the factory password that SetUp
// wrote to the site file; with 4 both values stay as they were.
TEST_F(PipelineTest, ResetToDefaultForgetsTheSecurityWordAfterSending) {
    struct Case {
        DWORD security;
        bool forgotten;
    };
    ovDevice* device = AddDevice(kDevA);
    device->SetDeviceType(1);
    device->SetPassword(L"old");
    m_pWire->SetScript(AnswerEvery(ODP_SET_REQUEST, ODP_SET_RESPONSE, kDevA));
    m_pWire->SetDeferred(true); // the device signs its answer with the credential after the reset
    for (Case c : {Case{2, true}, Case{4, false}}) {
        // Set again on each pass because the first one makes the record forget them.
        device->SetPwdSecurity(c.security);
        device->SetNewPassword(L"old");
        Queue(NewBlock(CMD_RESETDEFAULT, REQ_SET, 4, device, {36}, WM_RESETDEFAULT));
        // Takes the device's context lock before signing, so the reply carries the credential left
        // after the reset. Signed during the send, it would use the earlier one.
        m_pWire->FlushDeferred(device);
        Blk reply(m_window.TakeBlock(WM_RESETDEFAULT));
        ASSERT_TRUE(reply);
        EXPECT_EQ(device->GetPwdSecurity(), c.forgotten ? 0xFFFFu : c.security);
        EXPECT_EQ(device->GetNewPassword(), c.forgotten ? L"8047" : L"old");
        EXPECT_EQ(device->GetCmdState(), CMDSTATE_DONE);
    }
}

// The device answers a password change at once, signed with the new password: the reply waits
// in the task's queue until the request side is done and is checked with the reply side.
TEST_F(PipelineTest, FastReplyIsCheckedWithTheReplySideCredential) {
    ovDevice* device = AddDevice(kDevA);
    device->SetPwdSecurity(0);
    device->SetPassword(L"old-pass");
    device->SetNewPassword(L"new-pass");
    m_pWire->SetScript([](const OdpRequest& request) {
        std::vector<OdpReply> replies;
        if (request.code != ODP_SET_REQUEST) return replies;
        OdpReply ack = Reply(ODP_SET_RESPONSE, kDevA);
        // A fixed key, because the record may still give the old password when this reply is built
        // inside the send call.
        ack.key = "new-pass";
        replies.push_back(ack);
        return replies;
    });
    // Keeps the request thread inside Execute for 50 ms after the reply was queued, which makes
    // the early reply certain instead of a matter of luck.
    m_engine.SetSendDelay(50);
    Queue(NewBlock(CMD_CHANGEPWD, REQ_SET, 4, device, {23}, WM_CHANGEPWD));
    // The clock is not advanced, so a reply that was thrown away shows up as null after 5 s and
    // not as a time-out that returns the block.
    Blk reply(m_window.TakeBlock(WM_CHANGEPWD, nullptr, 5000));
    ASSERT_TRUE(reply);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_DONE);
    EXPECT_EQ(reply->m_uState, 4u);
}

// Each new device produces its own block at step 5, while the scan's block for the pseudo device
// returns at step 3 once the scan has timed out.
TEST_F(PipelineTest, ScanAddsNewDevicesWithFollowUpBlocks) {
    ovDevice* pseudo = AddPseudoDevice();
    m_pWire->SetScript([](const OdpRequest& request) {
        std::vector<OdpReply> replies;
        if (request.code != ODP_DISCOVERY_REQUEST)
            return replies;
        replies.push_back(DiscoveryReply(kDevA, "AP-1"));
        OdpReply relayed = DiscoveryReply(kDevB, "AP-2");
        // The PDU still names kDevB as the sender; only the Ethernet source differs, and that
        // becomes the address for later requests.
        relayed.frameSource = kRelay;
        replies.push_back(relayed);
        replies.push_back(DiscoveryReply(kDevA, "AP-1")); // heard twice, kept once
        replies.push_back(Reply(ODP_ERROR_RESPONSE, kRelay, {{1, {3, 2}}}));
        return replies;
    });
    Queue(NewBlock(CMD_DISCOVERY, REQ_DISCOVERY, 3, pseudo, {}, WM_POLLER));
    // The two calls take different blocks, since the first is removed from the window. Their order
    // does not matter here, as the devices are looked up by address below.
    Blk first(
        m_window.TakeBlock(WM_POLLER, [](const CMSGCmdBlk* b) { return b->m_pDevice && b->m_uState == 5; }));
    Blk second(m_window.TakeBlock(WM_POLLER, [](const CMSGCmdBlk* b) { return b->m_uState == 5; }));
    ASSERT_TRUE(first && second);
    // The pseudo device, kDevA and kDevB; the repeated answer of kDevA adds nothing.
    EXPECT_EQ(m_pFactory->GetDeviceCount(), 3);
    ovDevice* a = m_pFactory->FindDeviceByMac(kDevA.data());
    ovDevice* b = m_pFactory->FindDeviceByMac(kDevB.data());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetModel(), L"AP-1");
    EXPECT_EQ(b->GetDestAddr(), kRelay); // requests go where the reply came from
    EXPECT_EQ(first->m_nCmdBlk, CMD_DISCOVERY);
    EXPECT_EQ(first->m_nCmdIndex, REQ_DISCOVERY);
    EXPECT_TRUE(m_pFactory->IsBroadcastBusy()); // an error reply does not end the scan
    // Filters on the pseudo device so that a follow-up block is not mistaken for the end of the
    // scan.
    Blk scan(
        AdvanceUntil(WM_POLLER, 1000, [pseudo](const CMSGCmdBlk* blk) { return blk->m_pDevice == pseudo; }));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->m_uState, 3u);
    EXPECT_FALSE(m_pFactory->IsBroadcastBusy());
}

TEST_F(PipelineTest, ScanKeepsAtMost250DevicesWhileOthersWalkTheList) {
    ovDevice* pseudo = AddPseudoDevice();
    m_pWire->SetScript([](const OdpRequest& request) {
        std::vector<OdpReply> replies;
        if (request.code != ODP_DISCOVERY_REQUEST)
            return replies;
        // The last address byte runs from 0 to 250, so 251 different devices answer and the one
        // ending in 250 is the one too many.
        for (int i = 0; i < 251; ++i)
            replies.push_back(DiscoveryReply({0x00, 0x22, 0x00, 0x00, 0x01, BYTE(i)}, "AP"));
        return replies;
    });
    std::atomic<bool> walking{true};
    // Looks up an address that no device has while the scan adds records, so reading and growing
    // the list overlap on two threads.
    std::thread walker([&] {
        const BYTE missing[6] = {0x00, 0x22, 0x00, 0x00, 0x09, 0x09};
        while (walking)
            m_pFactory->FindDeviceByAddr(missing);
    });
    Queue(NewBlock(CMD_DISCOVERY, REQ_DISCOVERY, 3, pseudo, {}, WM_POLLER));
    Blk scan(
        AdvanceUntil(WM_POLLER, 1000, [pseudo](const CMSGCmdBlk* blk) { return blk->m_pDevice == pseudo; }));
    // The walker is joined before any ASSERT: a failed one returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    walking = false;
    walker.join();
    ASSERT_TRUE(scan);
    EXPECT_EQ(m_pFactory->GetDeviceCount(), CommonRun::kMaxDevices);
    const BYTE last[6] = {0x00, 0x22, 0x00, 0x00, 0x01, 250};
    EXPECT_EQ(m_pFactory->FindDeviceByMac(last), nullptr);
    // The scan's own block was taken above and is not in this count.
    EXPECT_EQ(m_window.CountBlocks(WM_POLLER), 250);
}

// A reboot: acknowledged, 10 s quiet, then the device answers its System MAC query again.
TEST_F(PipelineTest, RebootIsTrackedThroughSilenceWithProgressCopies) {
    ovDevice* device = AddDevice(kDevA);
    // Read by the script on the sending thread and set here, hence atomic.
    std::atomic<bool> back{false};
    m_pWire->SetScript([&](const OdpRequest& request) {
        std::vector<OdpReply> replies;
        if (request.code == ODP_SET_REQUEST)
            replies.push_back(Reply(ODP_SET_RESPONSE, kDevA));
        if (request.code == ODP_QUERY_REQUEST && back)
            replies.push_back(
                Reply(ODP_QUERY_RESPONSE, kDevA, {{3, std::vector<BYTE>(kDevA.begin(), kDevA.end())}}));
        return replies;
    });
    // The address is kept to tell the original from its progress copies, which carry the same
    // message.
    CMSGCmdBlk* own = NewBlock(CMD_REBOOT, REQ_SET, 4, device, {26}, WM_REBOOT);
    Queue(own);
    // The acknowledgement must be handled before the clock moves; otherwise the first time-out
    // would hit a set that still looks unanswered.
    while (device->GetCmdState() != CMDSTATE_WAIT_REBOOT)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Each quiet pass reports progress with a copy the window may re-queue or drop.
    Blk progress(AdvanceUntil(WM_REBOOT, 1000));
    ASSERT_TRUE(progress);
    EXPECT_NE(progress.get(), own);
    EXPECT_NE(progress->ProgressOf(), 0u);
    EXPECT_EQ(progress->m_uState, 4u);
    // Turns the copy into a query for type 3 at step 5, the way the window asks whether the device
    // is there again. The script does not answer yet, so the silence continues.
    SetBlkRequest(progress.get(), REQ_QUERY, 3);
    progress->m_uState = 5;
    Queue(progress.release()); // sent for the running task, then dropped by the request thread
    Blk silent(AdvanceUntil(WM_REBOOT, 1000));
    ASSERT_TRUE(silent);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_SILENT);

    // An unrelated block for the busy device is sent and given back, not swallowed.
    Queue(NewBlock(CMD_IPCONFIG, REQ_QUERY, 2, device, {4}, WM_IPCONFIG));
    // No answer is scripted at this point, so the block returns because it was sent, not because a
    // reply came.
    Blk other(m_window.TakeBlock(WM_IPCONFIG));
    ASSERT_TRUE(other);

    // Set before the query is queued, or the script could still leave that query unanswered.
    back = true;
    SetBlkRequest(silent.get(), REQ_QUERY, 3);
    silent->m_uState = 5;
    Queue(silent.release());
    // Waits without advancing the clock, so only the answer can have ended the reboot, not its
    // deadline.
    Blk final(m_window.TakeBlock(WM_REBOOT, [](const CMSGCmdBlk* b) { return b->m_uState == 6; }));
    ASSERT_TRUE(final);
    EXPECT_EQ(final.get(), own);
    EXPECT_EQ(final->ProgressOf(), 0u);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_BACK);
    EXPECT_FALSE(m_pFactory->IsBusy(device->GetId()));
    const std::vector<OdpRequest> requests = m_pWire->Requests();
    const auto queries = std::count_if(requests.begin(), requests.end(),
                                       [](const OdpRequest& r) { return r.code == ODP_QUERY_REQUEST; });
    // The two re-queued progress copies and the unrelated query make three.
    EXPECT_GE(queries, 3);
}

// A reboot set that got no acknowledgement: the frame may have been lost, or only its reply.
// Either way the device counts as gone only after 10 s of silence, never at once.
TEST_F(PipelineTest, UnacknowledgedRebootIsTrackedFromItsSilence) {
    struct Case {
        const char* name;
        Mac mac;
        bool rebooted; // false: the set was lost and the device keeps answering
        int finalState;
    };
    const Case cases[] = {
        {"set lost, device stays up", kDevA, false, CMDSTATE_WAIT_REBOOT},
        {"rebooted without a reply", kDevB, true, CMDSTATE_BACK},
    };
    // In the first case the queries are answered throughout: the state never reaches silent and
    // the task ends still waiting. In the second they go unanswered until silent is seen, then
    // down is cleared and the next answer ends the task as back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovDevice* device = AddDevice(c.mac);
        std::atomic<bool> down{c.rebooted};
        // The set itself gets no reply in either case, so the task learns about the device from
        // the queries alone.
        m_pWire->SetScript([&](const OdpRequest& request) {
            std::vector<OdpReply> replies;
            if (request.code == ODP_QUERY_REQUEST && !down)
                replies.push_back(
                    Reply(ODP_QUERY_RESPONSE, c.mac, {{3, std::vector<BYTE>(c.mac.begin(), c.mac.end())}}));
            return replies;
        });
        CMSGCmdBlk* own = NewBlock(CMD_REBOOT, REQ_SET, 4, device, {26}, WM_REBOOT);
        Queue(own);
        bool sawSilent = false;
        for (;;) {
            // The main window re-queues each progress report as a System MAC query. The clock
            // moves in small steps: the task must see a time-out before 10 s pass on it.
            Blk block(AdvanceUntil(WM_REBOOT, 200));
            ASSERT_TRUE(block);
            // Step 6 marks the end, and the block must be the original. Lower steps are progress
            // reports that go round the loop again.
            if (block->m_uState == 6) {
                EXPECT_EQ(block.get(), own);
                break;
            }
            // Back may be seen only together with the final block, so a device that merely kept
            // answering is not reported as returned.
            EXPECT_NE(device->GetCmdState(), CMDSTATE_BACK);
            if (device->GetCmdState() == CMDSTATE_SILENT) {
                sawSilent = true;
                down = false; // back from the reboot
            }
            SetBlkRequest(block.get(), REQ_QUERY, 3);
            block->m_uState = 5;
            // Cleared before the query is queued, so the wait below sees the answer to this query
            // and not an older one. That wait is skipped while the device is down and otherwise
            // ends after about 5 s.
            device->ClearReceived(3);
            Queue(block.release());
            // The clock moves on only once an answer, when there is one, has been taken.
            for (int i = 0; i < 5000 && !down && !device->HasReceived(ReceivedBit(3)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(device->GetCmdState(), c.finalState);
        EXPECT_EQ(sawSilent, c.rebooted);
        EXPECT_FALSE(m_pFactory->IsBusy(device->GetId()));
    }
}

TEST_F(PipelineTest, RebootEndsAtItsDeadline) {
    ovDevice* device = AddDevice(kDevA);
    Queue(NewBlock(CMD_REBOOT, REQ_SET, 4, device, {26}, WM_REBOOT));
    // Skips progress copies, which stay in the window and are deleted with it. With the 600000 ms
    // limit that the factory test expects of a reboot task, about a dozen steps of 50000 are
    // enough.
    Blk final(AdvanceUntil(WM_REBOOT, 50000, [](const CMSGCmdBlk* b) { return b->m_uState == 6; }));
    ASSERT_TRUE(final);
    EXPECT_EQ(final->ProgressOf(), 0u);
}

TEST_F(PipelineTest, TftpUpgradeFailsOnAnErrorReply) {
    ovDevice* device = AddDevice(kDevA);
    // Method 1 selects the TFTP task; the factory tests below show the choice for 0, 1 and 2.
    device->GetUpgradeSource()->method = 1;
    // The error value has only its code and the type concerned, without the text part. An upgrade
    // ends at step 7 where a reboot ends at 6.
    m_pWire->SetScript(AnswerEvery(ODP_SET_REQUEST, ODP_ERROR_RESPONSE, kDevA, {{1, {3, 31}}}));
    Queue(NewBlock(CMD_FWUPGRADE, REQ_SET, 5, device, {31, 32}, WM_FWUPGRADE));
    Blk final(m_window.TakeBlock(WM_FWUPGRADE));
    ASSERT_TRUE(final);
    EXPECT_EQ(final->m_uState, 7u);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_ERROR);
}

TEST_F(PipelineTest, TftpUpgradeReportsProgressThenFollowsTheReboot) {
    ovDevice* device = AddDevice(kDevA);
    device->GetUpgradeSource()->method = 1;
    m_pWire->SetScript(AnswerEvery(ODP_SET_REQUEST, ODP_SET_RESPONSE, kDevA));
    CMSGCmdBlk* own = NewBlock(CMD_FWUPGRADE, REQ_SET, 5, device, {31, 32}, WM_FWUPGRADE);
    Queue(own);
    // The acknowledgement already yields a copy, because the task still has the reboot to follow
    // and keeps its own block.
    Blk acknowledged(m_window.TakeBlock(WM_FWUPGRADE));
    ASSERT_TRUE(acknowledged);
    EXPECT_NE(acknowledged.get(), own);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_DONE);
    Blk quiet(AdvanceUntil(WM_FWUPGRADE, 1000));
    ASSERT_TRUE(quiet);
    // From here on only queries are answered. None is sent before the copy is queued below, so the
    // device still turns silent.
    m_pWire->SetScript(AnswerEvery(ODP_QUERY_REQUEST, ODP_QUERY_RESPONSE, kDevA,
                                   {{3, std::vector<BYTE>(kDevA.begin(), kDevA.end())}}));
    // The short sleep gives the task's thread a chance to notice each second that is added.
    while (device->GetCmdState() != CMDSTATE_SILENT) {
        Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SetBlkRequest(quiet.get(), REQ_QUERY, 3);
    quiet->m_uState = 6;
    Queue(quiet.release());
    // Selects by address, since further progress copies may have been posted while the clock was
    // moving.
    Blk final(m_window.TakeBlock(WM_FWUPGRADE, [own](const CMSGCmdBlk* b) { return b == own; }));
    ASSERT_TRUE(final);
    EXPECT_EQ(final->m_uState, 7u);
    EXPECT_EQ(device->GetCmdState(), CMDSTATE_BACK);
}

// A refusing window and no window at all: the response thread deletes what it cannot post.
TEST_F(PipelineTest, NotPostedRepliesAreDeleted) {
    ovDevice* device = AddDevice(kDevA);
    m_pWire->SetScript(AnswerEvery(ODP_QUERY_REQUEST, ODP_QUERY_RESPONSE, kDevA, {{4, Text("x")}}));
    // The second pass lets the window accept again but detaches it, so a block that still reached
    // it would show in the final count.
    for (bool noWindow : {false, true}) {
        m_window.Refuse(!noWindow);
        if (noWindow)
            m_app.SetMainWnd(nullptr);
        // Clears the first pass's answer, or the loop below could end before the new reply has
        // arrived.
        device->SetModel("");
        // One block returns without a task and one through a task, so both ways to the window are
        // tried.
        Queue(NewBlock(CMD_IPCONFIG, REQ_QUERY, 1, device, {43}, WM_IPCONFIG));
        Queue(NewBlock(CMD_IPCONFIG, REQ_QUERY, 2, device, {4}, WM_IPCONFIG));
        while (device->GetModel() != L"x" || m_pFactory->IsBusy(device->GetId()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stopping first means that no late reply can be posted after the count.
    StopCore();
    EXPECT_EQ(m_window.CountBlocks(WM_IPCONFIG), 0);
}

TEST_F(PipelineTest, StopWithWorkInFlightDoesNotStall) {
    ovDevice* device = AddDevice(kDevA);
    ovDevice* other = AddDevice(kDevB);
    m_pWire->SetScript(AnswerEvery(ODP_SET_REQUEST, ODP_SET_RESPONSE, kDevA));
    Queue(NewBlock(CMD_REBOOT, REQ_SET, 4, device, {26}, WM_REBOOT));
    while (device->GetCmdState() != CMDSTATE_WAIT_REBOOT)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A second reboot waits in the request thread for the first to end; more work queues behind.
    Queue(NewBlock(CMD_REBOOT, REQ_SET, 4, device, {26}, WM_REBOOT));
    for (int i = 0; i < 5; ++i)
        Queue(NewBlock(CMD_IPCONFIG, REQ_QUERY, 2, other, {4}, WM_IPCONFIG));
    // Gives the request thread time to take up the second reboot and start waiting, which is the
    // situation the stop has to break.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Returning from this call is the real check; a thread that kept waiting would hang the test
    // here.
    StopCore();
    EXPECT_EQ(m_pController, nullptr);
}

} // namespace

// Registry and factory rules, without the threads of the controller.
class FactoryTest : public PipelineTest {};

namespace {

class Observer : public IObserver {
  public:
    // Takes over the block it is given, as the receiving side of a finished task must.
    void Update(void* arg) override { delete static_cast<CMSGCmdBlk*>(arg); }
};

// The type list decides kind and limit: 36 alone is a common task with 180000 ms, but together
// with 26 it becomes a reboot with 600000. For 31 and 32 the upgrade method chooses TFTP or FTP,
// and method 0 gives no task.
TEST_F(FactoryTest, TimeOutAndTaskKindByBlock) {
    struct Case {
        int kind;
        OdpTypeList types;
        DWORD method;
        int result;
        int taskKind;
        DWORD timeout;
    };
    const Case cases[] = {
        {REQ_QUERY, {4}, 0, INVOKE_OK, RUN_COMMON, 5000},
        {REQ_SET, {22}, 0, INVOKE_OK, RUN_COMMON, 60000},
        {REQ_SET, {36, 26}, 0, INVOKE_OK, RUN_REBOOT, 600000},
        {REQ_SET, {36}, 0, INVOKE_OK, RUN_COMMON, 180000},
        {REQ_SET, {31, 32}, 1, INVOKE_OK, RUN_TFTP, 900000},
        {REQ_SET, {31, 32}, 2, INVOKE_OK, RUN_FTP, 900000},
        {REQ_SET, {31, 32}, 0, INVOKE_NO_TASK, 0, 0},
    };
    Observer observer;
    ovDevice* device = AddDevice(kDevA);
    for (const Case& c : cases) {
        device->GetUpgradeSource()->method = c.method;
        device->SetErrorText("old");
        // The task is deleted within the pass while the block goes at its end, so the block
        // outlives the task made from it.
        Blk block(NewBlock(CMD_IPCONFIG, c.kind, 2, device, c.types, WM_IPCONFIG));
        Runnable* task = nullptr;
        EXPECT_EQ(m_pFactory->CreateRunnable(device->GetId(), block.get(), &observer, &task), c.result);
        // A set starts with a clean error text, so an old message cannot be read as its result.
        if (c.kind == REQ_SET) {
            EXPECT_EQ(device->GetErrorText(), L"");
        }
        if (!task)
            continue;
        EXPECT_EQ(task->GetType(), c.taskKind);
        EXPECT_EQ(task->GetTimeout(), c.timeout);
        delete task;
    }
    Blk block(NewBlock(CMD_IPCONFIG, REQ_QUERY, 2, device, {4}, WM_IPCONFIG));
    Runnable* task = nullptr;
    // Without an observer a finished block would have no receiver, so no task is made.
    EXPECT_EQ(m_pFactory->CreateRunnable(device->GetId(), block.get(), nullptr, &task), INVOKE_NO_OBSERVER);
}

TEST_F(FactoryTest, RunningTasksDecideTheRoute) {
    Observer observer;
    ovDevice* pseudo = AddPseudoDevice();
    ovDevice* device = AddDevice(kDevA);
    Blk scan(NewBlock(CMD_DISCOVERY, REQ_DISCOVERY, 2, pseudo, {}, WM_POLLER));
    Blk reboot(NewBlock(CMD_REBOOT, REQ_SET, 4, device, {26}, WM_REBOOT));
    Runnable* scanTask = nullptr;
    Runnable* rebootTask = nullptr;
    ASSERT_EQ(m_pFactory->CreateRunnable(pseudo->GetId(), scan.get(), &observer, &scanTask), INVOKE_OK);
    ASSERT_EQ(m_pFactory->CreateRunnable(device->GetId(), reboot.get(), &observer, &rebootTask), INVOKE_OK);
    // Registered by hand and not started, so the state of the registry depends on this test alone.
    m_pFactory->Register(pseudo->GetId(), scanTask);
    m_pFactory->Register(device->GetId(), rebootTask);

    Blk again(NewBlock(CMD_DISCOVERY, REQ_DISCOVERY, 2, pseudo, {}, WM_POLLER));
    Blk query(NewBlock(CMD_REBOOT, REQ_QUERY, 5, device, {3}, WM_REBOOT));
    Runnable* task = nullptr;
    // A second scan is turned down, and a query for the rebooting device is left to the task that
    // already runs; neither call creates a task.
    EXPECT_EQ(m_pFactory->CreateRunnable(pseudo->GetId(), again.get(), &observer, &task),
              INVOKE_DISCOVERY_RUNNING);
    EXPECT_EQ(m_pFactory->CreateRunnable(device->GetId(), query.get(), &observer, &task),
              INVOKE_TASK_RUNNING);
    EXPECT_TRUE(m_pFactory->IsDiscoveryBusy());
    EXPECT_TRUE(m_pFactory->IsBroadcastBusy());

    // A stopped reboot that has not unregistered yet takes nothing more.
    rebootTask->Stop();
    EXPECT_EQ(m_pFactory->CreateRunnable(device->GetId(), query.get(), &observer, &task), INVOKE_OK);
    ASSERT_TRUE(task);
    // The device now has two entries, the stopped reboot and its successor.
    m_pFactory->Register(device->GetId(), task);
    Runnable* found = nullptr;
    // The lookup passes over the stopped task, even though it was registered first.
    EXPECT_TRUE(m_pFactory->Find(device->GetId(), &found));
    EXPECT_EQ(found, task);
    auto* packet = new ovPacket(64);
    // Queued means the task owns the packet now, so it is not deleted here.
    EXPECT_EQ(m_pFactory->PushPacket(device->GetId(), packet), ovCoreFactory::PushResult::Queued);
    // Stopping the device's tasks reaches the successor behind the stale entry.
    m_pFactory->Abort(device->GetId());
    EXPECT_TRUE(task->IsStopped());
    // The finishing task removes its own entry only.
    EXPECT_TRUE(m_pFactory->Unregister(device->GetId(), rebootTask));
    EXPECT_TRUE(m_pFactory->Find(device->GetId(), &found));
    EXPECT_EQ(found, task);
    // Without a task argument the entry is found by id alone.
    EXPECT_TRUE(m_pFactory->Unregister(device->GetId()));
    EXPECT_TRUE(m_pFactory->Unregister(pseudo->GetId()));
    // Deleted only after their entries are gone, so the factory holds no pointer to a freed task
    // when TearDown stops it.
    delete task;
    delete rebootTask;
    delete scanTask;
}

TEST_F(FactoryTest, TransactionIds) {
    std::atomic<std::uint64_t> now{500000};
    // A clock that stands still keeps the expected ids exact.
    tick::SetSource([&] { return now.load(); });
    const DWORD t = GetTickCount();
    EXPECT_EQ(m_pFactory->NewTransId(), t);
    m_pFactory->AddTransId(t);
    m_pFactory->AddTransId(t + 5);
    // The id is one above the largest in use: with t at 500000 and 500005 taken it is 500006. Once
    // 500005 is removed, adding 499997 changes nothing and the next is 500001, so gaps below are
    // not filled.
    EXPECT_EQ(m_pFactory->NewTransId(), t + 6);
    m_pFactory->RemoveTransId(t + 5);
    m_pFactory->AddTransId(t - 3);
    EXPECT_EQ(m_pFactory->NewTransId(), t + 1);
    EXPECT_TRUE(m_pFactory->HasTransId(t));
    EXPECT_TRUE(m_pFactory->RemoveTransId(t));
    // A second removal of the same id reports that there was nothing to remove.
    EXPECT_FALSE(m_pFactory->RemoveTransId(t));
    EXPECT_FALSE(m_pFactory->HasTransId(t));
    now += 100;
}

TEST_F(FactoryTest, StopAllAndWaitWithoutTasksReturnsAtOnce) {
    // TearDown stops the factory once more, so waiting twice must work as well.
    m_pFactory->StopAllAndWait();
    EXPECT_FALSE(m_pFactory->IsBroadcastBusy());
}

} // namespace
