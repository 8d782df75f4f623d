// The reply state machines of the locator LED, the explicit save, the serial number and the web
// page: the sets each device gets, the Status texts, the LED turned back on failure, the unsaved
// list and the Serial Number cell, and which web addresses reach the page opener.
#include "core/runtime/SharedUtils.h"
#include "platform/win32/PageOpener.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/OperationWindow.h"

namespace {

using opwnd::DeviceSpec;

// Shared checks for the operation tests. A test delivers a begin message, takes the request that
// the handler queued, answers it, and then looks at the Status cell and the device record.
class Operations : public opwnd::OperationWindow {
protected:
    // The request must also have put its device into the pending state. ASSERT_NE returns from
    // this helper alone, so on a null block the calling test goes on.
    static void ExpectSet(const CMSGCmdBlk* blk, UINT state, const OdpTypeList& tlvs) {
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(blk->m_nCmdIndex, REQ_SET);
        EXPECT_EQ(blk->m_uState, state);
        EXPECT_EQ(blk->m_TlvList, tlvs);
        EXPECT_EQ(blk->m_pDevice->GetCmdState(), CMDSTATE_PENDING);
    }
    // The row is read from the device at each call, so the image checked is that of the device's
    // current row.
    int TypeImage(ovDevice* d) { return dlg->DeviceList().GetCellImage(d->GetListRow(), COL_TYPE); }
};

// ---- locator LED ----

struct Set {
    UINT state;
    odp_type_t tlv;
    DWORD control;  // the record's control value when it is sent
};
// One device setup with the exact sets expected of it, in sending order, and the Status text at
// the end.
struct LocatorCase {
    const char* name;
    std::vector<odp_type_t> tlvs;
    bool on;                  // before
    std::vector<Set> sets;    // empty: not supported
    std::wstring status;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const LocatorCase& c, std::ostream* os) { *os << c.name; }

class LocatorCases : public Operations, public ::testing::WithParamInterface<LocatorCase> {};

TEST_P(LocatorCases, SendTheSetsOfTheDevicesTlvs) {
    const LocatorCase& c = GetParam();
    ovDevice* d = Listed(c.tlvs);
    d->SetLocatorControl(c.on ? 1 : 0);
    d->SetLocatorMinutes(17);
    Deliver(Begin(CMD_LOCATOR, d));
    // A supported device shows nothing while its sets are under way; an unsupported one has its
    // final text at once, since nothing is queued for it.
    EXPECT_EQ(StatusCell(d), c.sets.empty() ? c.status : L"") << "no progress text";
    // Each set is queued after the previous one was answered, so the sets are taken one at a time.
    // For minutes_then_control, TLV 40 goes out in state 4 and is left unanswered, then TLV 39
    // goes out in state 5 and succeeds.
    for (size_t i = 0; i < c.sets.size(); ++i) {
        CMSGCmdBlk* blk = Next();
        ExpectSet(blk, c.sets[i].state, {c.sets[i].tlv});
        // The record is switched before the first set leaves: when turning on, the control is
        // already 1 while the minutes are being sent. That is why a failure has to switch it back.
        EXPECT_EQ(d->GetLocatorControl(), c.sets[i].control);
        // The minutes' answer does not matter: TLV 39 follows even when it went unanswered.
        Answer(blk, i + 1 < c.sets.size() ? CMDSTATE_PENDING : CMDSTATE_DONE);
    }
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(StatusCell(d), c.status);
    // The command toggles. An unsupported device keeps its old value.
    EXPECT_EQ(d->IsLocatorOn(), c.sets.empty() ? c.on : !c.on);
    if (!c.sets.empty()) {
        // A lit LED uses the image six places after the kind's plain one.
        EXPECT_EQ(TypeImage(d), DeviceKind(*d) + (d->IsLocatorOn() ? 6 : 0));
    }
    ExpectReleased(d);
    Shot(std::string("locator_") + c.name);
}

// TLV 27 alone is enough and wins over 39. Without it, 39 and 40 are both needed; either one alone
// is unsupported. The minutes are sent when turning on and left out when turning off.
INSTANTIATE_TEST_SUITE_P(
    Devices, LocatorCases,
    ::testing::Values(
        LocatorCase{"minutes_then_control", {39, 40}, false, {{4, 40, 1}, {5, 39, 1}}, L"Locator LED is turned on"},
        LocatorCase{"control_off", {39, 40}, true, {{5, 39, 0}}, L"Locator LED is disabled"},
        LocatorCase{"flash_on", {27}, false, {{5, 27, 1}}, L"Locator LED is turned on"},
        LocatorCase{"flash_off", {27}, true, {{5, 27, 0}}, L"Locator LED is disabled"},
        LocatorCase{"flash_without_minutes", {27, 39}, false, {{5, 27, 1}}, L"Locator LED is turned on"},
        LocatorCase{"control_only", {39}, false, {}, L"Not support Locator LED."},
        LocatorCase{"minutes_only", {40}, true, {}, L"Not support Locator LED."}),
    [](const auto& i) { return std::string(i.param.name); });

struct LocatorFailure {
    const char* name;
    bool on;
    UINT failAt;  // the state of the set that fails
    int state;
    std::string error;
    std::wstring status;
};

// Whichever set fails, the LED state, the type image and the Status must match the device as it
// was before the command. A refused minutes set ends the operation, although an unanswered one
// does not.
TEST_F(Operations, AFailedLocatorSetTurnsTheControlBack) {
    const LocatorFailure cases[] = {
        {"minutes refused", false, 4, CMDSTATE_ERROR, "", L"Failed to turn on locator LED"},
        {"control refused", false, 5, CMDSTATE_ERROR, "LED broken", L"Failed to turn on locator LED { LED broken }"},
        {"switch off refused", true, 5, CMDSTATE_AUTH_ERROR, "", L"Invalid administrator password"},
        {"switch off unanswered", true, 5, CMDSTATE_PENDING, "", L"No response from enabling locator LED"},
        {"switch on unanswered", false, 5, CMDSTATE_PENDING, "", L"No response from enabling locator LED"},
    };
    for (const LocatorFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ovDevice* d = Listed({39, 40});
        d->SetLocatorControl(c.on ? 1 : 0);
        Deliver(Begin(CMD_LOCATOR, d));
        CMSGCmdBlk* blk = Next();
        // Turning on sends the minutes first, so a failure in state 5 is reached by letting that
        // set succeed. Turning off starts in state 5, and its first block is already the failing
        // one.
        if (!c.on && c.failAt == 5) {
            Answer(blk, CMDSTATE_DONE);
            blk = Next();
        }
        // The error text must be in the record before the answer is delivered, because the handler
        // builds the Status from it. An empty text leaves out the braces.
        d->SetErrorText(c.error);
        // The core moves a failed state-4 or state-5 set to 6; an unanswered one keeps its state.
        Answer(blk, c.state, c.state == CMDSTATE_PENDING ? 0 : 6);
        // A failure queues no further set: when the minutes are refused, TLV 39 is not sent.
        EXPECT_EQ(Queued(), 0u);
        EXPECT_EQ(StatusCell(d), c.status);
        EXPECT_EQ(d->IsLocatorOn(), c.on) << "as before the operation";
        EXPECT_EQ(TypeImage(d), DeviceKind(*d) + (c.on ? 6 : 0));
        ExpectReleased(d);
    }
}

TEST_F(Operations, ARefusedLocatorSetFailsAndLeavesTheControl) {
    ovDevice* first = Listed({39, 40});
    // The recorder now turns down inserted requests, so the operation fails inside its begin step,
    // before anything reaches a device.
    app.Recorder()->SetRefusing(true);
    Deliver(Begin(CMD_LOCATOR, first));
    EXPECT_TRUE(logger.Has(L"[OnWMLocator LOCATOR_QUERY_SALT] pBlk InsertReq failed"));
    EXPECT_EQ(StatusCell(first), L"Failed to turn on locator LED");
    EXPECT_FALSE(first->IsLocatorOn());
    ExpectReleased(first);

    app.Recorder()->SetRefusing(false);
    ovDevice* second = Listed({39, 40});
    Deliver(Begin(CMD_LOCATOR, second));
    CMSGCmdBlk* minutes = Next();
    // Refusing starts after the minutes set was queued, so the failure comes in the second step.
    // The log line's tag tells the two apart: LOCATOR_QUERY_SALT for the first insert,
    // LOCATOR_LEDTIMER for the second.
    app.Recorder()->SetRefusing(true);
    Answer(minutes, CMDSTATE_DONE);
    EXPECT_TRUE(logger.Has(L"[OnWMLocator LOCATOR_LEDTIMER] pBlk InsertReq failed"));
    EXPECT_EQ(StatusCell(second), L"Failed to turn on locator LED");
    EXPECT_FALSE(second->IsLocatorOn());
    ExpectReleased(second);
}

// ---- explicit save and serial number ----

struct EndCase {
    const char* name;
    int state;
    // The state the block is moved to before its answer is delivered; 0 leaves it where it was.
    // Failures here move from 4 to 5, unlike the locator's 6.
    UINT moveTo;
    std::string error;
    std::wstring save, serial;  // the Status texts
};

// Each case runs a save and then a serial number query on the same device, so the second operation
// also shows that the first released it.
TEST_F(Operations, SaveAndSerialNumberEndWithTheirTexts) {
    const EndCase cases[] = {
        {"done", CMDSTATE_DONE, 0, "", L"Saving configurations successfully", L"Retrieve Serial Number successfully"},
        {"error", CMDSTATE_ERROR, 5, "", L"Fail to save configurations", L"Fail to retrieve Serial Number"},
        {"error text", CMDSTATE_ERROR, 5, "flash full", L"Fail to save configurations { flash full }",
         L"Fail to retrieve Serial Number { flash full }"},
        {"auth", CMDSTATE_AUTH_ERROR, 5, "", L"Invalid administrator password", L"Invalid administrator password"},
        {"no answer", CMDSTATE_PENDING, 0, "", L"No response to save configurations", L"No response to retrieve Serial Number"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool done = c.state == CMDSTATE_DONE;
        DeviceSpec spec;
        spec.type = 2;
        spec.firmware = "V2.10.4";  // old firmware: neither operation queries it again
        spec.tlvs = {34, 41};
        ovDevice* d = ListedAs(spec);
        // The device is put on the unsaved list first, so that its removal can be seen. A
        // successful save takes it off; the four failing cases leave it there.
        dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(d), 0);

        Deliver(Begin(CMD_EXPLICITSAVE, d));
        CMSGCmdBlk* save = Next();
        ExpectSet(save, 4, {34});
        EXPECT_EQ(StatusCell(d), L"Saving configurations...");
        // Set once for both operations: the serial number query below ends with the same error
        // text.
        d->SetErrorText(c.error);
        Answer(save, c.state, c.moveTo);
        EXPECT_EQ(StatusCell(d), c.save);
        EXPECT_EQ(dlg->UnsavedDevices().empty(), done);
        ExpectReleased(d);

        Deliver(Begin(CMD_SN, d, REQ_GET));
        CMSGCmdBlk* get = Next();
        ASSERT_NE(get, nullptr);
        EXPECT_EQ(get->m_nCmdIndex, REQ_GET);
        EXPECT_EQ(get->m_uState, 4u);
        EXPECT_EQ(get->m_TlvList, (OdpTypeList{41}));
        EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
        EXPECT_EQ(StatusCell(d), L"Retrieving Serial Number");
        // The number and its received flag are filled in before the answer, because the handler
        // copies them from the record to the cell when the reply arrives.
        if (done) {
            d->SetSerialNumber("OX-SN-77");
            d->SetReceived(RECEIVED_SN);
        }
        Answer(get, c.state, c.moveTo);
        EXPECT_EQ(StatusCell(d), c.serial);
        // A failed query leaves the cell empty, so no case may show a number it did not receive.
        EXPECT_EQ(dlg->DeviceList().GetCellText(d->GetListRow(), COL_SN).str(), done ? L"OX-SN-77" : L"");
        ExpectReleased(d);
        EXPECT_TRUE(dlg->PendingQueries().empty());
        if (done) Shot("serial_number_done");
    }
    // With inserts refused, both operations end in their begin step with the text of a plain
    // error, one after the other on the same device.
    app.Recorder()->SetRefusing(true);
    ovDevice* d = Listed({34, 41});
    Deliver(Begin(CMD_EXPLICITSAVE, d));
    EXPECT_EQ(StatusCell(d), L"Fail to save configurations");
    EXPECT_TRUE(logger.Has(L"[OnWMExplicitSave EXPLICITSAVE_QUERY_SALT] pBlk InsertReq failed"));
    Deliver(Begin(CMD_SN, d));
    EXPECT_EQ(StatusCell(d), L"Fail to retrieve Serial Number");
    EXPECT_TRUE(logger.Has(L"[OnWMSN SN_QUERY_SALT] pBlk InsertReq failed"));
}

// ---- web page ----

class WebPages : public Operations {
protected:
    void SetUp() override {
        Operations::SetUp();
        // Replaces the real opener, so no browser starts and the addresses can be compared. The
        // base SetUp has to run first, because the window belongs to it.
        shell::SetPageOpener([this](std::wstring_view page) {
            opened.emplace_back(page);
            return false;  // never examined
        });
    }
    void TearDown() override {
        // The opener holds this fixture's pointer, so it is removed before the fixture is torn
        // down.
        shell::SetPageOpener(nullptr);
        Operations::TearDown();
    }
    // BEGIN and the query's reply with the address in the record.
    void Open(ovDevice* d, const std::wstring& url, int answer = CMDSTATE_DONE) {
        Deliver(Begin(CMD_WEBSITE, d, REQ_QUERY));
        CMSGCmdBlk* query = Next();
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->m_nCmdIndex, REQ_QUERY);
        EXPECT_EQ(query->m_uState, 2u);
        EXPECT_EQ(query->m_TlvList, (OdpTypeList{28}));
        // The device must still be held by the operation while its query is out.
        ExpectHeld(d);
        // The address goes into the record after the query was taken and before the answer, where
        // a device's reply would put it.
        d->SetWebUrl(text::ToUtf8(url));
        Answer(query, answer);
    }
    std::vector<std::wstring> opened;
};

struct WebCase {
    const char* name;
    std::wstring url;
    bool opens;
    std::wstring logged;  // the log line's tail
};

// The scheme must be http or https in either case and stand at the very start, the address may
// hold no blank or control character, and a host must follow the slashes. The log tells which of
// the three rules failed.
TEST_F(WebPages, OnlyAbsoluteWebAddressesWithAHostReachTheOpener) {
    const WebCase cases[] = {
        {"http", L"http://192.0.2.7/", true, L"url = http://192.0.2.7/."},
        {"https port path", L"https://192.0.2.7:8443/admin/index.html?lang=en", true,
         L"url = https://192.0.2.7:8443/admin/index.html?lang=en."},
        {"upper-case scheme", L"HTTP://192.0.2.7:8080/", true, L"url = HTTP://192.0.2.7:8080/."},
        {"javascript", L"javascript:alert(1)", false, L"(not an http or https address): javascript:alert(1)"},
        {"file", L"file:///etc/shadow", false, L"(not an http or https address): file:///etc/shadow"},
        {"ftp", L"ftp://192.0.2.7/", false, L"(not an http or https address): ftp://192.0.2.7/"},
        {"option", L"--help", false, L"(not an http or https address): --help"},
        {"option before a web address", L"-http://192.0.2.7/", false, L"(not an http or https address): -http://192.0.2.7/"},
        {"leading space", L" http://192.0.2.7/", false, L"(not an http or https address):  http://192.0.2.7/"},
        {"CR LF inside", L"http://192.0.2.7/\r\n[injected]", false,
         L"(a blank or control character in the address): http://192.0.2.7/\\x0D\\x0A[injected]"},
        {"LF inside", L"http://192.0.2.7/a\nb", false, L"(a blank or control character in the address): http://192.0.2.7/a\\x0Ab"},
        {"no host", L"http:///etc/passwd", false, L"(no host in the address): http:///etc/passwd"},
    };
    for (const WebCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the addresses of the case before are dropped.
        opened.clear();
        ovDevice* d = Listed({28});
        // Without an earlier text, an empty cell after success would not prove that the operation
        // cleared it.
        d->SetStatus(L"earlier text");
        Open(d, c.url);
        // The opener gets the address unchanged: an upper-case HTTP is accepted and not rewritten.
        EXPECT_EQ(opened, c.opens ? std::vector<std::wstring>{c.url} : std::vector<std::wstring>{});
        // A refused address shows the same text as a missing one, and the reason appears in the
        // log alone.
        EXPECT_EQ(StatusCell(d), c.opens ? L"" : L"Query Web URL timeout");
        // Control characters are written as escapes, so CR LF becomes \x0D\x0A and one address
        // stays on one log line. The leading-space case logs two blanks, one from the message and
        // one from the address.
        const std::wstring device = L"device[" + DashedMac(d->GetMac()) + L"] ";
        EXPECT_TRUE(logger.Has(device + (c.opens ? L"" : L"url not opened ") + c.logged)) << text::ToUtf8(logger.lines.back());
        ExpectReleased(d);
    }
}

TEST_F(WebPages, AnEmptyAddressShowsTheTimeOutAndASilentDeviceReusesItsEarlierAddress) {
    ovDevice* empty = Listed({28});
    // The query itself succeeds, but with no address there is nothing to open, and the Status is
    // the one for a time-out.
    Open(empty, L"");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(StatusCell(empty), L"Query Web URL timeout");
    ExpectReleased(empty);

    ovDevice* silent = Listed({28});
    // A recognisable value, compared at the end to show that neither request changed the password
    // state.
    silent->SetPwdSecurity(0x0202);
    silent->SetCmdState(CMDSTATE_DONE);
    Open(silent, L"http://192.0.2.9/", CMDSTATE_DONE);
    // Asked again, the device does not answer: the address it gave stands.
    Deliver(Begin(CMD_WEBSITE, silent, REQ_QUERY));
    // Delivered without an answer, so the block still carries the pending state. The address from
    // the first reply is in the record and is opened a second time.
    Deliver(Next());
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"http://192.0.2.9/", L"http://192.0.2.9/"}));
    EXPECT_EQ(silent->GetPwdSecurity(), 0x0202u) << "no password phases";
}

TEST_F(WebPages, WithoutTlv28OrAQueueTheRequestEndsAtOnce) {
    ovDevice* without = Listed({4, 5});
    Deliver(Begin(CMD_WEBSITE, without, REQ_QUERY));
    EXPECT_EQ(StatusCell(without), L"Not support Web GUI.");
    ExpectReleased(without);
    // The device supports TLV 28 this time, but its query cannot be queued. The user sees the
    // time-out text, and the log has the failed insert.
    app.Recorder()->SetRefusing(true);
    ovDevice* d = Listed({28});
    Deliver(Begin(CMD_WEBSITE, d, REQ_QUERY));
    EXPECT_TRUE(logger.Has(L"[OnWMWebSite WEBSITE_BEGIN] pBlk InsertReq failed"));
    EXPECT_EQ(StatusCell(d), L"Query Web URL timeout");
    ExpectReleased(d);
    EXPECT_TRUE(opened.empty());
}

TEST_F(WebPages, TwoTickedDevicesOpenTwoAddresses) {
    ovDevice* a = Listed({28});
    ovDevice* b = Listed({28});
    SetTick(a);
    SetTick(b);
    // The addresses are set before the button is pressed, since the two replies are answered in
    // one loop with no step between them.
    a->SetWebUrl(std::string("http://192.0.2.3/"));
    b->SetWebUrl(std::string("https://192.0.2.4/"));
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4006, BN_CLICKED), 0);
    // Two rounds of messages: the button queues one begin block for each ticked device, and
    // delivering those queues the queries that the second Take returns. The addresses open in the
    // same order.
    std::vector<CMSGCmdBlk*> begins = app.Recorder()->Take();
    ASSERT_EQ(begins.size(), 2u);
    for (CMSGCmdBlk* blk : begins) Deliver(blk);
    for (CMSGCmdBlk* blk : app.Recorder()->Take()) Answer(blk, CMDSTATE_DONE);
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"http://192.0.2.3/", L"https://192.0.2.4/"}));
}

} // namespace
