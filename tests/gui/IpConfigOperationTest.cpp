// The IP configuration operation of the main window, with the core and the device played by the
// test: the button's choice of the one ticked device, the reading that fills the open dialog
// (password security, salt, all values at once or value by value, the endings without values),
// and the set steps that the dialog's Apply and Apply & Save start, with their Status texts,
// unsaved marks, re-queries and log lines.
#include "core/base/TulLog.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CIPCfgDlg.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/IpConfigOperation.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/LoggedWindow.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/MainWndFixture.h"

#include <QTest>
#include <QTimer>
#include <climits>
#include <gtest/gtest.h>
#include <map>

using namespace mwtest;

namespace {

// Numbers the tests use to find windows: the first three name the dialogs a ModalScript step waits
// for, and the next line holds the address field and the Apply & Save button inside the IP dialog.
constexpr unsigned kIpCfgDlg = 1003, kWarnBox = 1017, kErrorBox = 1019;
constexpr UINT kAddress = 4040, kApplySave = 4010;
// As refuseAfter this is a count the replies can't reach, so the queue accepts every block.
constexpr size_t kNever = SIZE_MAX;
// The value TLVs of a fully equipped device. The order matters, because Req compares TLV lists
// element by element; 34, 43 and 44 are added by the cases that need them.
const std::vector<odp_type_t> kValues = {6, 7, 8, 9, 10, 11, 22, 24};

// The list is taken by value, so the shared kValues stays as it is while a case gets its longer
// copy.
std::vector<odp_type_t> With(std::vector<odp_type_t> tlvs, std::initializer_list<odp_type_t> more) {
    tlvs.insert(tlvs.end(), more);
    return tlvs;
}

// The first octet goes into the lowest byte: Ip(192, 0, 2, 77) gives 0x4D0200C0. Casting before
// the shift keeps an octet such as 255 out of the sign bit of an int.
DWORD Ip(int a, int b, int c, int d) {
    return static_cast<DWORD>(a) | static_cast<DWORD>(b) << 8 | static_cast<DWORD>(c) << 16 | static_cast<DWORD>(d) << 24;
}

// One request the window offered to the queue.
struct Req {
    // The block's m_uState, which tells the steps apart: in the cases below 2 to 12 are queries
    // and 13 to 19 are sets.
    UINT state;
    OdpTypeList tlvs;
    friend bool operator==(const Req&, const Req&) = default;
};
// GoogleTest finds this by argument lookup and prints a failed comparison as, for example, {14: 7
// 8 9}. The int cast shows each TLV as a number even if its type is a character type.
void PrintTo(const Req& r, std::ostream* os) {
    *os << "{" << r.state << ":";
    for (odp_type_t t : r.tlvs) *os << " " << int(t);
    *os << "}";
}

// Plays the core's queues and the device: every block the window queues comes back as its reply
// message, with the device record as the device's answer leaves it.
class FakeCore {
public:
    FakeCore(TestApp& app, TestDlg& dlg) : m_app(app), m_dlg(dlg) {
        // The timer runs from whichever event loop is active, including the nested one of a modal
        // dialog. That is how replies still arrive while Press is blocked, and why the object must
        // exist before Press and outlive it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(2);
    }

    DWORD word = 0x0000;             // the password-security word its TLV 43 reports
    // Applies to IPCONFIG_QUERY_ALL alone. The single-value queries are still answered, so a case
    // with an error here can go on and succeed value by value.
    int valueQuery = CMDSTATE_DONE;  // the answer to all values at once: done, an error, or none
    DWORD dhcp = 0;
    std::map<UINT, int> sets;        // a set's command state by its state (done when not given)
    std::string errorText;
    // The reply to the starting block counts too: with 1, that reply goes back and the very next
    // block is refused.
    size_t refuseAfter = kNever;     // the queue refuses every block once this many replies went back
    std::vector<std::wstring> statusAtSet;  // the Status text when each set arrived

private:
    void Answer() {
        for (CMSGCmdBlk* blk : m_app.Recorder()->Take()) {
            Play(blk);
            // Refusing starts before this reply is posted, so the window already meets a closed
            // queue when it handles the reply and offers the next block. Equality is enough, as
            // nothing here turns refusing off again.
            if (++m_replies == refuseAfter) m_app.Recorder()->SetRefusing(true);
            // Posting rather than sending lets the window handle the reply later from its own
            // loop, not inside this timer callback.
            m_dlg.PostMessage(blk->m_uMsgId, 0, reinterpret_cast<LPARAM>(blk));
        }
    }
    void Play(CMSGCmdBlk* blk) {
        ovDevice* d = blk->m_pDevice;
        // The starting block carries no request to the device, so it goes back with the record and
        // its command state untouched.
        if (blk->m_uState == IPCONFIG_BEGIN) return;
        if (blk->m_nCmdIndex == REQ_SET) {
            // Taken before the result is written, so it is the text the window showed when it
            // queued this step.
            statusAtSet.push_back(d->GetStatus());
            const auto it = sets.find(blk->m_uState);
            const int state = it == sets.end() ? CMDSTATE_DONE : it->second;
            // Only CMDSTATE_ERROR brings a device text; this is why just those cases expect a
            // Status with "{ DNS server locked }" at its end.
            if (state == CMDSTATE_ERROR) d->SetErrorText(errorText);
            d->SetCmdState(state);
            return;
        }
        // Old received bits go first, for silent and failed answers as well. Otherwise a value
        // from an earlier answer would look like a reply to this query.
        for (odp_type_t t : blk->m_TlvList) d->ClearReceived(t);
        // Returns before any Report, so the record keeps its old values and the bits just cleared
        // stay clear.
        if (blk->m_uState == IPCONFIG_QUERY_ALL && valueQuery != CMDSTATE_DONE) {
            d->SetCmdState(valueQuery);
            return;
        }
        for (odp_type_t t : blk->m_TlvList) Report(d, t);
        d->SetCmdState(CMDSTATE_DONE);
    }
    void Report(ovDevice* d, odp_type_t t) {
        switch (t) {
        // The word is handed over unchanged, 0xFFFF included; what it means for the next step is
        // left to the window.
        case 43: d->SetPwdSecurity(word); break;
        case 6: d->SetDhcpSetting(dhcp); break;
        case 7: d->SetIPv4Address(Ip(192, 0, 2, 77)); break;
        case 8: d->SetNetmask(Ip(255, 255, 255, 0)); break;
        case 9: d->SetGateway(Ip(192, 0, 2, 1)); break;
        case 10: d->SetDns1(Ip(192, 0, 2, 53)); break;
        case 11: d->SetDns2(Ip(192, 0, 2, 54)); break;
        case 22: d->SetSystemName(std::string_view("lab-ap")); break;
        case 24: d->SetLocation(std::string_view("shelf 3")); break;
        default: break;
        }
        // Set for every reported type, also for one without a case above, such as 44: the window
        // sees it as answered although no value is stored.
        d->SetReceived(ReceivedBit(t));
    }

    TestApp& m_app;
    TestDlg& m_dlg;
    QTimer m_timer;
    size_t m_replies = 0;
};

struct IpConfigOp : LoggedWindow {
    // A listed device with the old values 10.2.0.3/8; ticked unless told otherwise.
    ovDevice* Listed(std::vector<odp_type_t> tlvs, int index = 1, int tick = 1, bool oldFirmware = false) {
        DeviceSpec spec;
        spec.index = index;
        spec.tlvs = std::move(tlvs);
        // The old-firmware cases are the ones where the window has to put the device on its
        // re-query list after the set steps.
        if (oldFirmware) {
            spec.type = 2;
            spec.firmware = "V2.10.4";
        }
        ovDevice* d = AddDevice(app, spec);
        d->SetNetmask(Ip(255, 0, 0, 0));
        EXPECT_EQ(dlg->AddDeviceRow(d), 1);
        // The check image can be set only once the device has its row. 0 is unticked, 1 ticked and
        // 2 busy.
        dlg->DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, tick);
        return d;
    }
    // Presses button 4001; the script acts on the dialogs it opens.
    void Press(guitest::ModalScript& script) {
        // SendMessage returns only after the button's handler is through, so a dialog it opens has
        // run and closed by then. Set steps may still be under way afterwards.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4001, BN_CLICKED), 0);
        // Catches a dialog that was expected but never came up, whose script step would otherwise
        // go unnoticed.
        EXPECT_TRUE(script.Done()) << script.Left() << " steps left";
    }
    // What the window offered to the queue after the block that starts the reading.
    std::vector<Req> Offered(int kind) const {
        std::vector<Req> out;
        // The controller records an offer even when the queue refuses it, so a refused block is
        // the last entry of an expected list. For these blocks the offer's index tells REQ_QUERY
        // from REQ_SET.
        for (const RecordingController::Offer& o : app.controller->Offers())
            if (o.cmd == CMD_IPCONFIG && o.state != IPCONFIG_BEGIN && o.index == kind) out.push_back({o.state, o.tlvs});
        return out;
    }
    // Reads the text in the list, separate from the device's own GetStatus(), so a test can check
    // that both agree.
    std::wstring StatusCell(const ovDevice* d) { return dlg->DeviceList().GetCellText(d->GetListRow(), COL_STATUS).str(); }
};

// ---- the button ----

TEST_F(IpConfigOp, ExactlyOneTickedDeviceOpensTheDialog) {
    struct Case {
        const char* name;
        std::vector<int> ticks;  // the check image of each row
    };
    // The third case has two rows with the busy image: they count as not ticked, so the warning is
    // the same as for no tick at all.
    const Case cases[] = {{"none ticked", {0, 0}}, {"two ticked", {1, 1}}, {"busy rows do not count", {2, 2}}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index runs on across the cases, because rows from earlier cases stay listed and each
        // device needs its own.
        for (int tick : c.ticks) Listed(kValues, ++index, tick);
        std::vector<std::wstring> shown;
        guitest::ModalScript script;
        script.Then(kWarnBox, [&](QWidget* box) {
            shown = {ControlText(box, 4093), ControlText(box, 4094)};
            guitest::Shot(box, "ipcfg_select_one");
            ClickButton(box, IDOK);
        });
        Press(script);
        EXPECT_EQ(shown, (std::vector<std::wstring>{L"Warning!", L"Please select one device only."}));
        // Not even the starting block may be offered, and no busy count may be left behind.
        EXPECT_TRUE(app.controller->Offers().empty());
        EXPECT_EQ(dlg->Busy(), 0u);
        // Clears the ticks of this case; if two were left on, the next case would be counting them
        // as well.
        for (int row = 0; row < dlg->DeviceList().GetItemCount(); ++row) dlg->DeviceList().SetCellImage(row, COL_CHECK, 0);
    }
}

TEST_F(IpConfigOp, RefusedFirstBlockOpensNoDialog) {
    ovDevice* d = Listed(kValues);
    // Closed before the press, so the refusal hits the block that starts the reading.
    app.Recorder()->SetRefusing(true);
    guitest::ModalScript script;
    Press(script);
    // Gives anything posted by the press time to run before the checks.
    QTest::qWait(20);
    EXPECT_TRUE(logger.Has(L"[OnBtnIPCfg] pBlk InsertReq failed"));
    // The one offer is the refused block itself: it was tried once and not repeated. The device
    // and the window must then be as free as before the press.
    EXPECT_EQ(app.controller->Offers().size(), 1u);
    EXPECT_EQ(dlg->Busy(), 0u);
    EXPECT_FALSE(d->IsBusy());
}

// ---- the reading ----

enum class Ending {
    Filled,    // the dialog refilled, the device still held by it
    Chain,     // the dialog refilled, the device released
    Released,  // the device released, the dialog left as it opened
    Silent,    // the error box, then the dialog cancelled
};

struct ReadCase {
    const char* name;
    std::vector<odp_type_t> tlvs;
    DWORD word;
    int valueQuery;
    // Decides what a silent device means: with the bits set the dialog is filled from the record,
    // without them the error box comes.
    bool heardBefore;  // the discovery reply set its bits
    size_t refuseAfter;
    std::vector<Req> requests;
    Ending ending;
    std::wstring address;  // the dialog's address field at the end
    std::wstring log;      // a line the log holds
};
// Failure output shows the case name instead of a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Has to stand after kValues: objects at namespace scope in one file are initialised in order of
// definition, and this one copies from it.
const OdpTypeList kAllValues(kValues.begin(), kValues.end());
// kNew is what FakeCore reports for TLV 7, kOld what the record held before. The address field
// therefore shows whether a read value reached the dialog.
const std::wstring kNew = L"192.0.2.77", kOld = L"10.2.0.3";

std::vector<ReadCase> ReadCases() {
    const auto all = With(kValues, {43, 44});
    // What follows a failed query for all values: one state per TLV, from 5 for TLV 6 up to 12 for
    // TLV 24. A TLV the device lacks is skipped, but the states of the others don't move.
    const std::vector<Req> oneByOne = {{4, kAllValues}, {5, {6}},  {6, {7}},   {7, {8}},  {8, {9}},
                                       {9, {10}},       {10, {11}}, {11, {22}}, {12, {24}}};
    // Words 0x0000 and 0xFFFF lead straight to the values, the other words used here ask for the
    // salt first. For refuseAfter, count the replies: in "salt query refused" the start is reply 1
    // and TLV 43 reply 2, so {3, {44}} is offered and refused. In "later single query refused" the
    // start, the full query and TLV 6 make 3, so {7} is refused; the dialog is refreshed but still
    // shows the old address.
    return {
        {"mode 0: the values at once", all, 0x0000, CMDSTATE_DONE, false, kNever, {{2, {43}}, {4, kAllValues}}, Ending::Filled, kNew, L""},
        {"no TLV 43: the value query first", With(kValues, {44}), 0, CMDSTATE_DONE, false, kNever, {{4, kAllValues}}, Ending::Filled, kNew, L""},
        {"unanswered security word: mode 0", all, 0xFFFF, CMDSTATE_DONE, false, kNever, {{2, {43}}, {4, kAllValues}}, Ending::Filled, kNew, L""},
        {"mode 2: the salt first", all, 0x0202, CMDSTATE_DONE, false, kNever, {{2, {43}}, {3, {44}}, {4, kAllValues}}, Ending::Filled, kNew, L""},
        {"mode 4: the salt first", all, 0x0004, CMDSTATE_DONE, false, kNever, {{2, {43}}, {3, {44}}, {4, kAllValues}}, Ending::Filled, kNew, L""},
        {"salt needed without TLV 44", With(kValues, {43}), 0x0101, CMDSTATE_DONE, false, kNever, {{2, {43}}}, Ending::Released, kOld,
         L"[OnWMIPConfig IPCONFIG_QUERY_CIPHER] not found SALT tlv"},
        {"only TLVs 6, 7, 8 and 22", {6, 7, 8, 22}, 0, CMDSTATE_DONE, false, kNever, {{4, {6, 7, 8, 22}}}, Ending::Filled, kNew, L""},
        {"value query refused: one by one", kValues, 0, CMDSTATE_ERROR, false, kNever, oneByOne, Ending::Filled, kNew, L""},
        {"authentication error: one by one, no TLV 24", {6, 7, 8, 22}, 0, CMDSTATE_AUTH_ERROR, false, kNever,
         {{4, {6, 7, 8, 22}}, {5, {6}}, {6, {7}}, {7, {8}}, {11, {22}}}, Ending::Chain, kNew, L""},
        {"never heard, no answer", kValues, 0, CMDSTATE_PENDING, false, kNever, {{4, kAllValues}}, Ending::Silent, kOld, L""},
        {"never heard, rebooting", kValues, 0, CMDSTATE_WAIT_REBOOT, false, kNever, {{4, kAllValues}}, Ending::Silent, kOld, L""},
        {"listed device silent: the record's values", kValues, 0, CMDSTATE_PENDING, true, kNever, {{4, kAllValues}}, Ending::Filled, kOld, L""},
        {"cipher query refused", all, 0, CMDSTATE_DONE, false, 1, {{2, {43}}}, Ending::Released, kOld,
         L"[OnWMIPConfig IPCONFIG_BEGIN] pBlk InsertReq failed"},
        {"salt query refused", all, 0x0303, CMDSTATE_DONE, false, 2, {{2, {43}}, {3, {44}}}, Ending::Released, kOld,
         L"[OnWMIPConfig IPCONFIG_QUERY_CIPHER] pBlk InsertReq failed"},
        {"value query refused after mode 0", all, 0, CMDSTATE_DONE, false, 2, {{2, {43}}, {4, kAllValues}}, Ending::Released, kOld,
         L"[OnWMIPConfig IPCONFIG_QUERY_SALT] pBlk InsertReq failed"},
        {"first single query refused", kValues, 0, CMDSTATE_ERROR, false, 2, {{4, kAllValues}, {5, {6}}}, Ending::Released, kOld,
         L"[OnWMIPConfig IPCONFIG_QUERY_ALL] pBlk InsertReq failed"},
        {"later single query refused", kValues, 0, CMDSTATE_ERROR, false, 3, {{4, kAllValues}, {5, {6}}, {6, {7}}}, Ending::Chain, kOld,
         L"[OnWMIPConfig IPCONFIG_QUERY_DHCP] pBlk InsertReq failed"},
    };
}

class Reading : public IpConfigOp, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reading, FillsTheDialogOrLetsTheDeviceGo) {
    const ReadCase& c = GetParam();
    ovDevice* d = Listed(c.tlvs);
    // Bits 2 and 3 belong to no TLV in the value query, so FakeCore's clearing leaves them set and
    // the device still counts as heard.
    if (c.heardBefore) d->SetReceived(ReceivedBit(2) | ReceivedBit(3));
    FakeCore core(app, *dlg);
    core.word = c.word;
    core.valueQuery = c.valueQuery;
    core.refuseAfter = c.refuseAfter;
    std::vector<std::wstring> box;
    guitest::ModalScript script;
    const auto inDialog = [&](QWidget* m) {
        // There is no refill to wait for here, so the test waits for the release, then a little
        // longer, and the wait cursor must still be there.
        if (c.ending == Ending::Released) {
            QTRY_VERIFY(!d->IsBusy());
            QTest::qWait(20);
            EXPECT_EQ(m->cursor().shape(), Qt::WaitCursor) << "not refreshed";
        } else {
            // QTRY_COMPARE keeps the event loop running while it waits, which lets FakeCore's
            // timer and the window's replies go on with the dialog open.
            QTRY_COMPARE(m->cursor().shape(), Qt::ArrowCursor);
            EXPECT_EQ(d->IsBusy(), c.ending == Ending::Filled) << "held by the dialog after a fill";
        }
        EXPECT_EQ(dlg->Busy(), 0u);
        EXPECT_EQ(ControlText(m, kAddress), c.address);
        if (c.ending == Ending::Filled && c.address == kNew) guitest::Shot(m, "ipcfg_read_filled");
        // Cancel ends each reading. In the Filled cases it is also what frees the device, as the
        // checks after Press expect.
        ClickButton(m, IDCANCEL);
    };
    if (c.ending != Ending::Silent) {
        script.Then(kIpCfgDlg, inDialog);
    } else {
        // Without values the error box comes, and the dialog closes after it.
        script.Then(kErrorBox, [&](QWidget* m) {
            // The box is modal, so a device released only after it would stay blocked until
            // somebody clicked OK.
            EXPECT_FALSE(d->IsBusy()) << "released before the box";
            EXPECT_EQ(dlg->Busy(), 0u);
            box = {ControlText(m, 4095), ControlText(m, 4096)};
            guitest::Shot(m, "ipcfg_no_response");
            ClickButton(m, IDOK);
        });
    }
    Press(script);
    if (c.ending == Ending::Silent) {
        EXPECT_EQ(box, (std::vector<std::wstring>{L"Error!", L"No response to Retrieving IP configuration."}));
    }
    // The whole sequence has to match, in order and with the TLVs of each block; one query too
    // many fails as surely as a missing one.
    EXPECT_EQ(Offered(REQ_QUERY), c.requests);
    EXPECT_TRUE(Offered(REQ_SET).empty());
    if (!c.log.empty()) {
        EXPECT_TRUE(logger.Has(c.log)) << text::ToUtf8(c.log);
    }
    // State 1 is the starting block coming back. It is seen in every case, since the earliest
    // refusal begins only with that reply.
    EXPECT_TRUE(logger.Has(L"Entering OnWMIPConfig: State=1"));
    EXPECT_EQ(dlg->Busy(), 0u);
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->GetLiveness(), 5u);
    // The global pointer must be cleared with the dialog, or a late reply would be taken to a
    // window that is gone.
    EXPECT_EQ(g_pIPCfgDlg, nullptr);
    dlg->Pump();
    EXPECT_EQ(StatusCell(d), L"") << "the reading shows no Status text";
}

// GoogleTest allows only letters, digits and underscores in these names: "mode 0: the values at
// once" becomes mode_0__the_values_at_once. Two cases must not become equal this way, as names
// have to be unique. The unsigned char cast is needed because isalnum is undefined for negative
// values.
INSTANTIATE_TEST_SUITE_P(Cases, Reading, ::testing::ValuesIn(ReadCases()), [](const auto& i) {
    std::string n;
    for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST_F(IpConfigOp, AReplyAfterTheDialogEndedLetsTheDeviceGo) {
    ovDevice* d = Listed(kValues);
    // Each reading state is handed to the window with no dialog open. Busy flag and liveness are
    // set up anew per round, so every state has to do the release itself.
    for (UINT state = 2; state <= 11; ++state) {
        SCOPED_TRACE(state);
        d->SetBusy();
        d->ClearLiveness();
        dlg->SendMessage(WM_IPCONFIG, 0, reinterpret_cast<LPARAM>(Block(CMD_IPCONFIG, state, d)));
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(d->GetLiveness(), 5u);
    }
    // A late reply must not start the next query either.
    EXPECT_TRUE(app.controller->Offers().empty());
    EXPECT_EQ(dlg->Busy(), 0u);
    dlg->Pump();
}

// ---- the set steps ----

struct ChainCase {
    const char* name;
    std::vector<odp_type_t> tlvs;
    DWORD dhcp;
    UINT button;
    DWORD saveBefore;
    std::map<UINT, int> results;
    // No case lists TLV 43, so the reading is always two replies, the start and the values. 2 thus
    // refuses the first set, 3 the second, and 8 the seventh, which is the save after six sets.
    size_t refuseAfter;  // counted from the two replies of the reading
    std::vector<Req> sets;
    std::wstring status;
    DWORD saveAfter;
    // Membership in the list, not the save mode: a device that was already SAVEMODE_UNSAVED keeps
    // that mode without being added.
    bool unsaved;        // in the window's unsaved list
    bool oldFirmware;
    bool requeried;      // on the window's re-query list
    std::wstring log;
    // Status text at each set in turn; left empty, it isn't checked.
    std::vector<std::wstring> queuedTexts{};
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

std::vector<ChainCase> ChainCases() {
    const auto every = With(kValues, {34});
    // The full chain for a static address: mode, address group, both DNS servers, name, location.
    // A group without its TLVs drops out and the rest keep their states.
    const std::vector<Req> all = {{13, {6}}, {14, {7, 8, 9}}, {15, {10}}, {16, {11}}, {17, {22}}, {18, {24}}};
    const auto andSave = [&](std::vector<Req> r) {
        r.push_back({19, {34}});
        return r;
    };
    const std::wstring located = L"Update location successfully";
    const DWORD none = SAVEMODE_NONE, apply = SAVEMODE_APPLY, applySave = SAVEMODE_APPLY_SAVE, unsaved = SAVEMODE_UNSAVED;
    // The save mode at the end tells how far the chain came. Apply that reaches the location step
    // ends as unsaved on a device with TLV 34 and as apply without it; a chain that stops early
    // keeps the mode of the button. Apply & Save returns to none once step 19 is done. The log
    // prefix shows who offered the refused block: OnBtnIPCfg for the first set, OnWMIPConfig for
    // one that follows a reply.
    return {
        {"Apply with DHCP", {6, 22, 24, 34}, 1, IDOK, none, {}, kNever, {{13, {6}}, {17, {22}}, {18, {24}}}, located, unsaved, true, false,
         false, L"", {L"Updating...", L"Updating...", L"Updating location..."}},
        {"Apply static, every group", every, 0, IDOK, none, {}, kNever, all, located, unsaved, true, false, false, L""},
        {"no TLV 9: address and mask", {6, 7, 8, 10, 11, 22, 24}, 0, IDOK, none, {}, kNever,
         {{13, {6}}, {14, {7, 8}}, {15, {10}}, {16, {11}}, {17, {22}}, {18, {24}}}, located, apply, false, false, false, L""},
        {"TLV 7 without 8: no address", {6, 7, 9, 10, 22}, 0, IDOK, none, {}, kNever, {{13, {6}}, {15, {10}}, {17, {22}}},
         L"Update system name successfully", apply, false, false, false, L""},
        {"Apply & Save", every, 0, kApplySave, none, {}, kNever, andSave(all), L"Saving configurations successfully", none, false, false,
         false, L"", {L"Updating...", L"Updating...", L"Updating...", L"Updating...", L"Updating...", L"Updating location...",
                      L"Saving configurations..."}},
        {"Apply while unsaved: no new mark", every, 0, IDOK, unsaved, {}, kNever, all, located, unsaved, false, false, false, L""},
        {"Apply & Save without TLV 24", With({6, 7, 8, 9, 10, 11, 22}, {34}), 0, kApplySave, none, {}, kNever,
         {{13, {6}}, {14, {7, 8, 9}}, {15, {10}}, {16, {11}}, {17, {22}}}, L"Update system name successfully", applySave, false, false,
         false, L""},
        {"DNS 1 fails: nothing later", every, 0, kApplySave, none, {{15, CMDSTATE_ERROR}}, kNever, {{13, {6}}, {14, {7, 8, 9}}, {15, {10}}},
         L"Fail to update DNS1 { DNS server locked }", applySave, false, true, false, L""},
        {"old firmware queried again", {6, 22, 24, 34}, 1, IDOK, none, {}, kNever, {{13, {6}}, {17, {22}}, {18, {24}}}, located, unsaved,
         true, true, true, L""},
        {"old firmware queried again after a failed save", every, 0, kApplySave, none, {{19, CMDSTATE_ERROR}}, kNever, andSave(all),
         L"Fail to save configurations { DNS server locked }", applySave, false, true, true, L""},
        {"wrong password", every, 0, IDOK, none, {{13, CMDSTATE_AUTH_ERROR}}, kNever, {{13, {6}}}, L"Invalid administrator password", apply,
         false, false, false, L""},
        {"no answer to the address", every, 0, IDOK, none, {{14, CMDSTATE_PENDING}}, kNever, {{13, {6}}, {14, {7, 8, 9}}},
         L"No response to update IP configuration", apply, false, false, false, L""},
        {"static mode alone", {6, 34}, 0, IDOK, none, {}, kNever, {{13, {6}}}, L"Update static IP successfully", apply, false, false, false,
         L""},
        {"static mode refused", {6}, 0, IDOK, none, {{13, CMDSTATE_ERROR}}, kNever, {{13, {6}}}, L"Fail to update static IP { DNS server locked }",
         apply, false, false, false, L""},
        {"DHCP without answer", {6}, 1, IDOK, none, {{13, CMDSTATE_PENDING}}, kNever, {{13, {6}}}, L"No response to update DHCP", apply,
         false, false, false, L""},
        {"nothing supported: nothing sent", {34}, 0, IDOK, none, {}, kNever, {}, L"", apply, false, false, false, L""},
        {"the button's first step refused", every, 0, IDOK, none, {}, 2, {{13, {6}}}, L"Fail to update DHCP", apply, false, true, false,
         L"[OnBtnIPCfg IPCONFIG_SET_DHCP] pBlk InsertReq failed"},
        {"the button's address step refused", {7, 8, 34}, 0, IDOK, none, {}, 2, {{14, {7, 8}}}, L"Fail to update IP configuration", apply,
         false, false, false, L"[OnBtnIPCfg IPCONFIG_SET_IPADDR 2 TLV] pBlk InsertReq failed"},
        {"refused after the mode step", every, 0, IDOK, none, {}, 3, {{13, {6}}, {14, {7, 8, 9}}}, L"Fail to update IP configuration", apply,
         false, false, false, L"[OnWMIPConfig IPCONFIG_SET_IPADDR 3 TLV] pBlk InsertReq failed"},
        {"refused after the address step", every, 0, IDOK, none, {}, 4, {{13, {6}}, {14, {7, 8, 9}}, {15, {10}}}, L"Fail to update DNS1",
         apply, false, false, false, L"[OnWMIPConfig IPCONFIG_SET_IPADDR IPCONFIG_SET_DNS1] pBlk InsertReq failed"},
        {"the save step refused", every, 0, kApplySave, none, {}, 8, andSave(all), L"Fail to save configurations", applySave, false, true,
         false, L"[OnWMIPConfig IPCONFIG_SET_LOCT IPCONFIG_SET_SAVE] pBlk InsertReq failed"},
    };
}

class Chains : public IpConfigOp, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(Chains, SendTheDueGroupsInOrderAndEndOnce) {
    const ChainCase& c = GetParam();
    ovDevice* d = Listed(c.tlvs, 1, 1, c.oldFirmware);
    // Set only to be compared at the end: the set steps must leave the stored password alone.
    d->SetPassword(std::wstring(L"admin-pw"));
    d->SetSaveMode(c.saveBefore);
    FakeCore core(app, *dlg);
    core.dhcp = c.dhcp;
    core.sets = c.results;
    core.errorText = "DNS server locked";
    core.refuseAfter = c.refuseAfter;
    guitest::ModalScript script;
    script.Then(kIpCfgDlg, [&](QWidget* m) {
        // The button is pressed only after the refill. Before it, the dialog wouldn't hold the
        // values just read, and refuseAfter counts on both replies being through.
        QTRY_COMPARE(m->cursor().shape(), Qt::ArrowCursor);
        ClickButton(m, c.button);
    });
    Press(script);
    // The dialog is closed by now, but the sets go on one reply at a time; the device stays busy
    // until the last one is handled.
    QTRY_VERIFY(!d->IsBusy());
    // Leaves time for a step sent wrongly after the release, so that it shows up in the offers.
    QTest::qWait(20);
    dlg->Pump();
    EXPECT_EQ(Offered(REQ_SET), c.sets);
    for (const RecordingController::Offer& o : app.controller->Offers()) {
        if (o.index != REQ_SET) continue;
        // Every set is compared with the last offer, so all are equal to each other: the parameter
        // is fixed at the first step and carried along.
        EXPECT_EQ(o.param, app.controller->Offers().back().param) << "one mask along the chain";
    }
    EXPECT_EQ(d->GetStatus(), c.status);
    EXPECT_EQ(StatusCell(d), c.status);
    EXPECT_EQ(d->GetSaveMode(), c.saveAfter);
    const auto& unsavedList = dlg->UnsavedDevices();
    EXPECT_EQ(std::find(unsavedList.begin(), unsavedList.end(), d) != unsavedList.end(), c.unsaved);
    EXPECT_EQ(dlg->PendingQueries().size(), c.requeried ? 1u : 0u);
    if (!c.log.empty()) {
        EXPECT_TRUE(logger.Has(c.log)) << text::ToUtf8(c.log);
    }
    if (!c.queuedTexts.empty()) {
        EXPECT_EQ(core.statusAtSet, c.queuedTexts);
    }
    EXPECT_EQ(d->GetLiveness(), 5u);
    // Listed ticked the row with image 1, so 0 shows that the release reached the list too.
    EXPECT_EQ(dlg->DeviceList().GetCellImage(d->GetListRow(), COL_CHECK), 0) << "released once, row unticked";
    EXPECT_EQ(d->GetPassword(), L"admin-pw");
}

INSTANTIATE_TEST_SUITE_P(Cases, Chains, ::testing::ValuesIn(ChainCases()), [](const auto& i) {
    std::string n;
    for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST_F(IpConfigOp, ASaveModeClearedMeanwhileLeavesTheDeviceUnsaved) {
    ovDevice* d = Listed(With(kValues, {34}));
    d->SetBusy();
    // Stands for a mode that changed while the location step was on its way. The handler looks at
    // the mode when the reply comes, finds no save due, and has to list the device as unsaved.
    d->SetSaveMode(SAVEMODE_NONE);
    d->SetCmdState(CMDSTATE_DONE);
    CMSGCmdBlk* blk = Block(CMD_IPCONFIG, IPCONFIG_SET_LOCT, d, REQ_SET);
    blk->m_uMsgId = WM_IPCONFIG;
    dlg->SendMessage(WM_IPCONFIG, 0, reinterpret_cast<LPARAM>(blk));
    dlg->Pump();
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(d->GetStatus(), L"Update location successfully");
    // Compared as a whole list, so a device entered twice would fail too.
    EXPECT_EQ(dlg->UnsavedDevices(), std::list<ovDevice*>{d});
    EXPECT_TRUE(app.controller->Offers().empty());
}

TEST_F(IpConfigOp, AStateOutsideTheTableDeletesTheBlock) {
    ovDevice* d = Listed(kValues);
    d->SetBusy();
    // 20 is one past the save step, 19, and so the first number after the known steps.
    dlg->SendMessage(WM_IPCONFIG, 0, reinterpret_cast<LPARAM>(Block(CMD_IPCONFIG, 20, d)));
    dlg->Pump();
    // An unknown state gets none of the usual ending: busy flag and Status stay as they were. The
    // log line still appears, as it is written on entry whatever the state.
    EXPECT_TRUE(d->IsBusy()) << "no restore";
    EXPECT_EQ(d->GetStatus(), L"");
    EXPECT_TRUE(logger.Has(L"Entering OnWMIPConfig: State=20"));
}

} // namespace
