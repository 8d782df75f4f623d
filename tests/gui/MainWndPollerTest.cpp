// The discovery replies and device-information queries of the main window (WM_POLLER), the
// quick-search filter of new devices, the busy and unsaved marks, the Save skin and the pending
// queries.
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/DeviceCells.h"
#include "platform/win32/TickClock.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/MainWndFixture.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace mwtest;

namespace {

// Each test drives a fresh main window with the messages it would get while running and checks
// what comes out: blocks queued at app.Recorder(), messages the window posts to itself, and the
// state of rows and buttons. Reply hands a block to the WM_POLLER handler, and Posted takes the
// waiting message ids out in order, so a second call shows only what came later. Listed registers
// a device with the app and gives it a row, which tests of existing rows need first. TearDown
// detaches the window from the app before destroying it.
struct PollerFixture : ::testing::Test {
    void SetUp() override { dlg = OpenWindow(app); }
    void TearDown() override {
        app.SetMainWnd(nullptr);
        dlg.reset();
        // Two tests install a clock that captures a local variable by reference. Without this
        // reset that clock would outlive the variable and be read by a later test.
        tick::ResetSource();
    }
    void Reply(CMSGCmdBlk* blk) { dlg->SendMessage(WM_POLLER, 0, reinterpret_cast<LPARAM>(blk)); }
    std::vector<UINT> Posted() {
        std::vector<UINT> ids;
        for (const PostedMessage& m : dlg->RemovePostedMessages(0x400, 0x13FF)) ids.push_back(m.message);
        return ids;
    }
    ovDevice* Listed(const DeviceSpec& spec = {}) {
        ovDevice* d = AddDevice(app, spec);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(dlg->AddDeviceRow(d), 1);
        return d;
    }
    TestApp app;
    std::unique_ptr<TestDlg> dlg;
};

TEST_F(PollerFixture, BeginMakesThePseudoDeviceOnceAndQueuesTheDiscovery) {
    ovDevice* cause = Listed();
    Reply(Block(CMD_DISCOVERY, POLLER_BEGIN, nullptr, REQ_DISCOVERY));
    Reply(Block(CMD_DISCOVERY, POLLER_BEGIN, cause, REQ_DISCOVERY));
    std::vector<CMSGCmdBlk*> queued = app.Recorder()->Take();
    ASSERT_EQ(queued.size(), 2u);
    ASSERT_NE(queued[0]->m_pDevice, nullptr);
    EXPECT_TRUE(IsOdpMulticastMac(queued[0]->m_pDevice->GetMac()));
    EXPECT_EQ(queued[0]->m_pDevice, queued[1]->m_pDevice);
    // The cause plus one pseudo-device. If the second BEGIN made its own pseudo-device, the count
    // would be 3.
    EXPECT_EQ(app.factory->GetDeviceCount(), 2);
    for (CMSGCmdBlk* b : queued) {
        EXPECT_EQ(b->m_uState, POLLER_DISCOVERY);
        EXPECT_EQ(b->m_nCmdIndex, REQ_DISCOVERY);
        EXPECT_TRUE(b->m_TlvList.empty());
    }
    // m_pDevice now holds the pseudo-device, so the device that caused the discovery travels in
    // m_pParam. It is null when the discovery had no cause.
    EXPECT_EQ(queued[0]->m_pParam, nullptr);
    EXPECT_EQ(queued[1]->m_pParam, cause);
    EXPECT_EQ(dlg->DeviceList().GetItemCount(), 1);
    // The discovery's end refreshes the cause's discovery and serial-number cells.
    Reply(queued[1]);
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_UPDATE_DISCOVERY, WM_UPDATE_SN}));
    // This block carries no cause, so its end has no cells to refresh and posts nothing.
    Reply(queued[0]);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(PollerFixture, RefusedDiscoveryIsDeleted) {
    app.Recorder()->SetRefusing(true);
    Reply(Block(CMD_DISCOVERY, POLLER_BEGIN, nullptr, REQ_DISCOVERY));
    // The two counts together tell a refused request from one that was never made: one refusal,
    // nothing kept in the queue.
    EXPECT_EQ(app.Recorder()->Refused(), 1);
    EXPECT_EQ(app.Recorder()->Count(), 0u);
}

struct FilterCase {
    const char* name;
    std::wstring search;
    bool listed;
};

class SearchFilter : public PollerFixture, public ::testing::WithParamInterface<FilterCase> {};

// The filter text sits in control 4026 and is read when the NEWDEV reply arrives. A device that
// passes gets no row at once: the handler posts WM_INSERT_DEV, and that message adds the row. The
// test therefore looks at the posted message and not at the list.
TEST_P(SearchFilter, DecidesWhetherANewDeviceGetsARow) {
    DeviceSpec spec;
    // Model, system name, hardware and serial get values of their own so that a match can be
    // traced to one field. MAC, IP address and location come from the defaults of DeviceSpec.
    spec.model = "OX-Gate\r\n";
    spec.sysname = "Main-Gateway";
    spec.hw = "7.5";
    spec.serial = "SN-777";
    ovDevice* d = AddDevice(app, spec);
    dlg->GetDlgItem(4026)->SetWindowText(GetParam().search);
    Reply(Block(CMD_DISCOVERY, POLLER_NEWDEV, d, REQ_DISCOVERY));
    const std::vector<UINT> posted = Posted();
    // The emptiness check guards the index, as a device that is filtered out may leave nothing
    // posted.
    EXPECT_EQ(!posted.empty() && posted[0] == WM_INSERT_DEV, GetParam().listed);
}

// A match is a part of a field, without regard to case, and blanks around the text do not count: "
// ox-GATE " finds "OX-Gate". Text of blanks alone filters nothing. The MAC matches with its dashes
// only, so "c1-00" passes and "c100" does not. "7.5" and "sn-777" are values the device really
// has; they fail because hardware and serial are not searched.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchFilter,
    ::testing::Values(FilterCase{"Empty", L"", true}, FilterCase{"Blanks", L"   ", true},
                      FilterCase{"ModelIgnoringCase", L" ox-GATE ", true}, FilterCase{"LineBreakInside", L"ox-g\rate", false},
                      FilterCase{"TrailingLineBreak", L"gate\r\n", true},
                      FilterCase{"DashedMac", L"c1-00", true}, FilterCase{"UndashedMac", L"c100", false},
                      FilterCase{"Ip", L"10.2.0.3", true}, FilterCase{"SystemName", L"gateway", true},
                      FilterCase{"Location", L"RACK", true}, FilterCase{"HardwareOnly", L"7.5", false},
                      FilterCase{"SerialOnly", L"sn-777", false}, FilterCase{"Nothing", L"zzz", false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PollerFixture, InsertDevAddsTheRowAndQueriesTheSupportedInfo) {
    app.minLocator = 12;
    DeviceSpec spec;
    // The order is mixed on purpose and 99 is a type the query leaves out. The query has its own
    // fixed order, so these seven become {33, 4, 7, 48, 47, 46}.
    spec.tlvs = {46, 4, 48, 47, 33, 7, 99};
    ovDevice* d = AddDevice(app, spec);
    dlg->SendMessage(WM_INSERT_DEV, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(d->GetListRow(), 0);
    // The row's insertion also gives the device its locator minutes, taken from the 12 set in
    // app.minLocator above.
    EXPECT_EQ(d->GetLocatorMinutes(), 12u);
    CMSGCmdBlk* q = app.Recorder()->Last();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_nCmdBlk, CMD_DISCOVERY);
    EXPECT_EQ(q->m_nCmdIndex, REQ_QUERY);
    EXPECT_EQ(q->m_uState, POLLER_QUERYDEV);
    EXPECT_EQ(q->m_uMsgId, WM_POLLER);
    EXPECT_EQ(q->m_TlvList, (OdpTypeList{33, 4, 7, 48, 47, 46}));
    // Queuing the query marks the device as waiting for an answer.
    EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
    // No second row and no second query for the same device; a busy device gets its row only.
    dlg->SendMessage(WM_INSERT_DEV, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(app.Recorder()->Count(), 1u);
    DeviceSpec busySpec;
    busySpec.index = 2;
    ovDevice* busy = AddDevice(app, busySpec);
    // Set before the insert, since the handler looks at the busy flag when it decides whether to
    // query.
    busy->SetBusy();
    dlg->SendMessage(WM_INSERT_DEV, reinterpret_cast<WPARAM>(busy), 0);
    EXPECT_EQ(busy->GetListRow(), 1);
    EXPECT_EQ(app.Recorder()->Count(), 1u);
    // A refused query leaves the row.
    app.Recorder()->SetRefusing(true);
    DeviceSpec third;
    third.index = 3;
    ovDevice* refused = AddDevice(app, third);
    dlg->SendMessage(WM_INSERT_DEV, reinterpret_cast<WPARAM>(refused), 0);
    // Rows are numbered from 0 in the order of insertion, so the third device has row 2 although
    // its query was refused.
    EXPECT_EQ(refused->GetListRow(), 2);
    EXPECT_EQ(app.Recorder()->Refused(), 1);
}

// The received bits on the device, not the block, tell the handler which cells to refresh. The two
// rounds share no type, yet both post WM_UPDATE_TYPE and WM_UPDATE_DISCOVERY, so one cell can
// depend on several types. The comparison also fixes the order of the messages.
TEST_F(PollerFixture, QueryReplyRefreshesTheCellsWhoseValuesArrived) {
    ovDevice* d = Listed();
    d->ClearAllReceived();
    for (odp_type_t t : {33, 4, 7, 22, 46}) d->SetReceived(ReceivedBit(t));
    Reply(Block(CMD_DISCOVERY, POLLER_QUERYDEV, d));
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_UPDATE_TYPE, WM_UPDATE_MODEL, WM_UPDATE_IP, WM_UPDATE_SYSNAME, WM_UPDATE_DISCOVERY}));
    // The bits stay on the device after a reply. Without clearing them the first five types would
    // be reported again in the second round.
    d->ClearAllReceived();
    for (odp_type_t t : {5, 48, 24, 39, 42, 45}) d->SetReceived(ReceivedBit(t));
    Reply(Block(CMD_DISCOVERY, POLLER_QUERYDEV, d));
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_UPDATE_FW, WM_UPDATE_IPV6, WM_UPDATE_LOCATION, WM_UPDATE_TYPE, WM_UPDATE_HW,
                                          WM_UPDATE_DISCOVERY}));
    EXPECT_EQ(app.Recorder()->Count(), 0u);
}

TEST_F(PollerFixture, ErrorReplyBecomesOneDiscoveryUnlessTheAddressIsExempt) {
    ovDevice* d = Listed();
    d->SetCmdState(CMDSTATE_ERROR);
    // With a value marked as received, only the error state can explain why no cell is refreshed.
    d->SetReceived(ReceivedBit(4));
    Reply(Block(CMD_DISCOVERY, POLLER_QUERYDEV, d));
    EXPECT_TRUE(Posted().empty());
    CMSGCmdBlk* again = app.Recorder()->Last();
    ASSERT_NE(again, nullptr);
    // The new block starts at BEGIN with the failed device as its device, so when it comes back to
    // WM_POLLER it runs the ordinary discovery with that device as the cause.
    EXPECT_EQ(again->m_uState, POLLER_BEGIN);
    EXPECT_EQ(again->m_nCmdIndex, REQ_DISCOVERY);
    EXPECT_EQ(again->m_pDevice, d);
    EXPECT_EQ(again->m_uMsgId, WM_POLLER);

    DeviceSpec exempt;
    exempt.index = 9;
    ovDevice* e = Listed(exempt);
    const BYTE mac[6] = {0, 0, 0, 1, 2, 3};
    // An address under the site's exempt prefix (00:00:00 in the tests' site file).
    auto* x = new ovDevice(mac, mac);
    app.factory->AddDevice(x);
    x->SetCmdState(CMDSTATE_ERROR);
    (void)e;
    Reply(Block(CMD_DISCOVERY, POLLER_QUERYDEV, x));
    // The count is still the one block queued for the first device; the exempt one added none.
    EXPECT_EQ(app.Recorder()->Count(), 1u);
}

// Neither reply posts a message or queues a request, so the exchange with the device stops here.
TEST_F(PollerFixture, EndAndUnknownStatesDeleteTheBlock) {
    ovDevice* d = Listed();
    Reply(Block(CMD_DISCOVERY, POLLER_END, d));
    Reply(Block(CMD_DISCOVERY, 9, d));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(app.Recorder()->Count(), 0u);
}

// ---- busy and unsaved marks ----

TEST_F(PollerFixture, BusyMarkGreysTheRowAndClearBusyGivesItBackUnticked) {
    DeviceSpec spec;
    ovDevice* d = Listed(spec);
    // Status text, tick and selection are set first so that their loss can be seen below.
    d->SetStatus(L"Reboot completed");
    dlg->DeviceList().SetCellImage(0, COL_CHECK, 1);
    dlg->DeviceList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    dlg->SendMessage(WM_SET_BUSY, reinterpret_cast<WPARAM>(d), 0);
    // Image 2 in the check column is the busy mark; 0 is unticked and 1 ticked.
    EXPECT_EQ(dlg->DeviceList().GetCellImage(0, COL_CHECK), 2);
    EXPECT_EQ(d->GetStatus(), L"");
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_UPDATE_STATUS, WM_REDRAW_DEV}));
    // A row already busy keeps its text.
    d->SetStatus(L"kept");
    dlg->SendMessage(WM_SET_BUSY, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(d->GetStatus(), L"kept");
    EXPECT_TRUE(Posted().empty());
    // The header tick is set to show that it is dropped as well: a row comes back unticked, so the
    // header may no longer say that all are ticked.
    dlg->DeviceList().SetTickHeaderImage(1);
    dlg->SendMessage(WM_CLEAR_BUSY, reinterpret_cast<WPARAM>(d), 1);
    EXPECT_EQ(dlg->DeviceList().GetCellImage(0, COL_CHECK), 0);
    EXPECT_EQ(dlg->DeviceList().GetTickHeaderImage(), 0);
    EXPECT_FALSE(dlg->DeviceList().GetItemState(0, LVIS_SELECTED));
}

// With lParam 0 the message respects the device's own busy flag. While an operation holds the
// device the row keeps image 2, and the same message frees the row once ClearBusy has run.
TEST_F(PollerFixture, PollerClearBusyLeavesAHeldDeviceGrey) {
    ovDevice* d = Listed();
    d->SetBusy();
    dlg->SendMessage(WM_SET_BUSY, reinterpret_cast<WPARAM>(d), 0);
    dlg->SendMessage(WM_CLEAR_BUSY, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(dlg->DeviceList().GetCellImage(0, COL_CHECK), 2);
    d->ClearBusy();
    dlg->SendMessage(WM_CLEAR_BUSY, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(dlg->DeviceList().GetCellImage(0, COL_CHECK), 0);
}

// The row never had the busy mark, so there is nothing to give back: no status update is posted,
// only the redraw. The discovery cell is still worked out anew from the two values set here and
// becomes image 5.
TEST_F(PollerFixture, ClearBusyOfAnIdleRowRefreshesOnlyItsDiscoveryImage) {
    ovDevice* d = Listed();
    d->SetSkyvane(1);
    d->SetAcDiscovery(0);
    dlg->SendMessage(WM_CLEAR_BUSY, reinterpret_cast<WPARAM>(d), 1);
    EXPECT_EQ(dlg->DeviceList().GetCellImage(0, COL_DISCOVERY), 5);
    EXPECT_EQ(dlg->DeviceList().GetCellImage(0, COL_CHECK), 0);
    EXPECT_EQ(Posted(), (std::vector<UINT>{WM_REDRAW_DEV}));
}

TEST_F(PollerFixture, ClearBusyWithOneReevaluatesTheButtons) {
    DeviceSpec web;
    web.tlvs = {28};
    ovDevice* d = Listed(web);
    dlg->SendMessage(WM_SET_BUSY, reinterpret_cast<WPARAM>(d), 0);
    dlg->DeviceList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // Setting the item state from code is no mouse click, so the click notification is sent by
    // hand to make the window judge its buttons for the busy row.
    NMHDR hdr{&dlg->DeviceList(), 4027, NM_CLICK};
    dlg->SendMessage(WM_NOTIFY, 4027, reinterpret_cast<LPARAM>(&hdr));
    EXPECT_TRUE(dlg->GetDlgItem(4006)->IsWindowEnabled());
    EXPECT_FALSE(dlg->GetDlgItem(4001)->IsWindowEnabled());
    dlg->SendMessage(WM_CLEAR_BUSY, reinterpret_cast<WPARAM>(d), 1);
    // No second click is sent, so the change must come from WM_CLEAR_BUSY with lParam 1. Giving a
    // busy row back also drops its selection, and with nothing selected all ten buttons are
    // enabled.
    for (int id = 4001; id <= 4010; ++id) EXPECT_TRUE(dlg->GetDlgItem(id)->IsWindowEnabled()) << id;
}

TEST_F(PollerFixture, UnsavedListAndTheSaveSkin) {
    std::uint64_t now = 1000;
    tick::SetSource([&] { return now; });
    DeviceSpec saving;
    // Type 34 is what lets a device enter the unsaved list. The other device lacks it, so adding
    // that one changes nothing and starts no timer.
    saving.tlvs = {34};
    DeviceSpec other;
    other.index = 2;
    other.tlvs = {4};
    ovDevice* a = Listed(saving);
    ovDevice* b = Listed(other);
    dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(b), 0);
    EXPECT_TRUE(dlg->UnsavedDevices().empty());
    EXPECT_FALSE(dlg->HasTimer(WM_CHECK_UNSAVED));
    dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(a), 0);
    // A repeated add must not make a second entry, or one removal would leave the device in the
    // list.
    dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_EQ(dlg->UnsavedDevices().size(), 1u);
    EXPECT_EQ(a->GetSaveMode(), SAVEMODE_UNSAVED);
    EXPECT_TRUE(dlg->HasTimer(WM_CHECK_UNSAVED));
    // Adding only starts the timer. The Save button changes its look at the next tick, both when
    // the list fills and when it empties.
    EXPECT_FALSE(dlg->SaveButton().IsPending());
    dlg->SendMessage(WM_TIMER, WM_CHECK_UNSAVED, 0);
    EXPECT_TRUE(dlg->SaveButton().IsPending());
    dlg->Pump();
    guitest::Shot(dlg->Widget(), "main_unsaved");
    // A second tick with the list still filled keeps the look; it must not switch back and forth.
    dlg->SendMessage(WM_TIMER, WM_CHECK_UNSAVED, 0);
    EXPECT_TRUE(dlg->SaveButton().IsPending());
    // Removing a device that is not in the list still resets its save mode.
    b->SetSaveMode(SAVEMODE_UNSAVED);
    dlg->SendMessage(WM_REMOVE_UNSAVED, reinterpret_cast<WPARAM>(b), 0);
    EXPECT_EQ(b->GetSaveMode(), SAVEMODE_NONE);
    dlg->SendMessage(WM_REMOVE_UNSAVED, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_TRUE(dlg->UnsavedDevices().empty());
    EXPECT_TRUE(dlg->SaveButton().IsPending());
    // The tick that finds the list empty restores the button and then stops its own timer.
    dlg->SendMessage(WM_TIMER, WM_CHECK_UNSAVED, 0);
    EXPECT_FALSE(dlg->SaveButton().IsPending());
    EXPECT_FALSE(dlg->HasTimer(WM_CHECK_UNSAVED));
    // With the list empty nothing is redrawn.
    Posted();
    dlg->SendMessage(WM_REMOVE_UNSAVED, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_TRUE(Posted().empty());
}

// A pending query is sent on a timer tick when three things hold: five seconds have passed since
// it was added, the device is not busy, and the queue accepts it. An entry that fails one of them
// stays for a later tick.
TEST_F(PollerFixture, PendingQueriesWaitFiveSecondsAndForTheDeviceToBeFree) {
    std::uint64_t now = 10000;
    tick::SetSource([&] { return now; });
    DeviceSpec spec;
    spec.tlvs = {4, 5, 33};
    ovDevice* d = Listed(spec);
    dlg->AddPendingQuery(d);
    // The same device may wait twice. Entries are not merged, so each sends its own query, which
    // gives the counts of 2 below.
    dlg->AddPendingQuery(d);
    // Added at 10000 and looked at at 14999, the entries are one millisecond short. The next step
    // reaches 15000, which is enough.
    now += 4999;
    dlg->SendMessage(WM_TIMER, WM_QUERY_DEVINFO, 0);
    EXPECT_EQ(app.Recorder()->Count(), 0u);
    now += 1;
    d->SetBusy();
    dlg->SendMessage(WM_TIMER, WM_QUERY_DEVINFO, 0);
    EXPECT_EQ(app.Recorder()->Count(), 0u);
    d->ClearBusy();
    app.Recorder()->SetRefusing(true);
    dlg->SendMessage(WM_TIMER, WM_QUERY_DEVINFO, 0);
    // One tick tries both entries; the first refusal does not end the round, and both remain.
    EXPECT_EQ(app.Recorder()->Refused(), 2);
    EXPECT_EQ(dlg->PendingQueries().size(), 2u);
    app.Recorder()->SetRefusing(false);
    dlg->SendMessage(WM_TIMER, WM_QUERY_DEVINFO, 0);
    EXPECT_EQ(app.Recorder()->Count(), 2u);
    EXPECT_TRUE(dlg->PendingQueries().empty());
    EXPECT_EQ(app.Recorder()->Last()->m_TlvList, (OdpTypeList{33, 4, 5}));
    // A device without supported types stays and is looked at again.
    DeviceSpec bare;
    bare.index = 2;
    bare.tlvs = {};
    ovDevice* e = Listed(bare);
    dlg->AddPendingQuery(e);
    // The clock goes from 15000 to 21000, past the wait, so only the empty type list keeps the
    // entry back.
    now += 6000;
    dlg->SendMessage(WM_TIMER, WM_QUERY_DEVINFO, 0);
    EXPECT_EQ(dlg->PendingQueries().size(), 1u);
}

TEST_F(PollerFixture, RescanButtonFollowsTheScan) {
    dlg->SendMessage(WM_DISABLE_RESCAN, 0, 0);
    EXPECT_FALSE(dlg->GetDlgItem(4012)->IsWindowEnabled());
    dlg->SendMessage(WM_ENABLE_RESCAN, 0, 0);
    EXPECT_TRUE(dlg->GetDlgItem(4012)->IsWindowEnabled());
}

} // namespace

namespace {

TEST_F(PollerFixture, EscF1AndEnterNeverEndTheWindow) {
    Listed();
    struct Press {
        QWidget* target;
        Qt::Key key;
    };
    // The keys go to the window itself, to the list and to single controls, because Enter and
    // Escape may be handled by the focused widget or passed up to its parent.
    const Press presses[] = {{dlg->Widget(), Qt::Key_Escape},           {dlg->Widget(), Qt::Key_F1},
                             {dlg->Widget(), Qt::Key_Return},           {dlg->DeviceList().Widget(), Qt::Key_Return},
                             {dlg->DeviceList().Widget(), Qt::Key_Escape}, {dlg->GetDlgItem(4012)->Widget(), Qt::Key_Return},
                             {dlg->GetDlgItem(4029)->Widget(), Qt::Key_Return}, {dlg->GetDlgItem(4026)->Widget(), Qt::Key_Return}};
    for (const Press& p : presses) {
        p.target->setFocus();
        QTest::keyClick(p.target, p.key);
        // Checked after each key, so a failure belongs to the press that caused it.
        EXPECT_TRUE(dlg->IsWindowVisible());
    }
    // Enter on the Rescan button asks nothing: no question opened.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
