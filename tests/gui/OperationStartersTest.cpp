// The starters of renew DHCP, reboot, reset, locator, save, serial number and web page: which
// devices reach the dialog, what is queued for the devices it keeps, the warnings, and a queue
// that refuses the blocks.
#include "app/CLangHelper.h"
#include "mainwnd/CMainListCtrl.h"
#include "tests/gui/OperationFixture.h"
#include "tests/gui/OperationWindow.h"

using guitest::ModalScript;
using opwnd::DeviceSpec;
using optest::Warning;

namespace {

constexpr unsigned kPrompt = 1005, kReboot = 1007;
const Warning kSelectOne{L"Warning!", L"Please select at least one device."};

struct Starter {
    const char* name;
    UINT button;
    unsigned templ;  // the dialog
    int cmd;
    int kind;
    UINT msg;
    std::wstring failure;  // Status text of a refused block
    const wchar_t* log;    // and its log line
};

// GoogleTest finds this function by its name and argument type and prints the starter's name
// instead of the raw bytes of the structure.
void PrintTo(const Starter& s, std::ostream* os) { *os << s.name; }

const Starter kFamily[] = {
    {"renew", 4002, kPrompt, CMD_REDHCP, REQ_SET, WM_REDHCP, L"Fail to renew IP address", L"[OnBtnReDHCP] pBlk InsertReq failed"},
    {"reboot", 4003, kReboot, CMD_REBOOT, REQ_SET, WM_REBOOT, L"Fail to reboot", L"[OnBtnReboot] pBlk InsertReq failed"},
    {"reset", 4004, kPrompt, CMD_RESETDEFAULT, REQ_SET, WM_RESETDEFAULT, L"Fail to reset configuration to default",
     L"[OnBtnRCD] pBlk InsertReq failed"},
    {"locator", 4005, kPrompt, CMD_LOCATOR, REQ_SET, WM_LOCATOR, L"Failed to turn on locator LED", L"[OnBtnLocator] pBlk InsertReq failed"},
};

class Starters : public opwnd::OperationWindow {
protected:
    // SendMessage returns only when the handler is done, including any modal dialog it runs. The
    // script that answers the dialog must therefore be set up before the click.
    void Click(UINT button) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }
    void ClickSerialNumber() {
        // The header may live on the stack because the message is sent, not posted, and is handled
        // before this method returns.
        NMHDR hdr{&dlg->DeviceList(), 4027, NM_SNCLICK};
        dlg->SendMessage(WM_NOTIFY, 4027, reinterpret_cast<LPARAM>(&hdr));
    }
    // Types the password and confirms (the box ticked: every device at once).
    static ModalScript::Action Confirm(const std::wstring& password, const std::string& shot = "") {
        // The texts are captured by value, since the action runs later, when the arguments of
        // Confirm are long gone.
        return [password, shot](QWidget* m) {
            if (!shot.empty()) guitest::Shot(m, shot);
            optest::SetText(m, 4024, password);
            optest::Click(m, IDOK);
        };
    }
    // Takes the blocks out of the recorder and deletes them after checking, so they can be
    // examined only once per click. The devices must be given in the order of queueing. A wrong
    // count ends this helper, but the calling test goes on.
    void ExpectQueued(const std::vector<ovDevice*>& devices, int cmd, int kind, UINT msg) {
        std::vector<CMSGCmdBlk*> q = app.Recorder()->Take();
        ASSERT_EQ(q.size(), devices.size());
        for (size_t i = 0; i < q.size(); ++i) {
            EXPECT_EQ(q[i]->m_pDevice, devices[i]);
            EXPECT_EQ(q[i]->m_nCmdBlk, cmd);
            EXPECT_EQ(q[i]->m_nCmdIndex, kind);
            EXPECT_EQ(q[i]->m_uState, STATE_BEGIN);
            EXPECT_EQ(q[i]->m_uMsgId, msg);
            delete q[i];
        }
    }
};

class FamilyStarters : public Starters, public ::testing::WithParamInterface<Starter> {};

TEST_P(FamilyStarters, QueueOneBlockPerTickedDeviceTheDialogKept) {
    const Starter& s = GetParam();
    // The same TLVs are given to each device for all four buttons, so one test body serves the
    // whole family.
    ovDevice* a = Listed({25, 26, 27, 36});
    ovDevice* idle = Listed({25, 26, 27, 36});
    ovDevice* b = Listed({25, 26, 27, 36});
    SetTick(a);
    SetTick(b);
    // With DONE as the starting state, PENDING afterwards must come from the start itself, and
    // DONE on the unticked device shows that it was passed over.
    for (ovDevice* d : {a, idle, b}) d->SetCmdState(CMDSTATE_DONE);
    ModalScript script;
    script.Then(s.templ, Confirm(L"pass-1234", std::string("starter_") + s.name));
    Click(s.button);
    EXPECT_TRUE(script.Done());
    ExpectQueued({a, b}, s.cmd, s.kind, s.msg);
    for (ovDevice* d : {a, b}) {
        EXPECT_EQ(d->GetCmdState(), CMDSTATE_PENDING);
        EXPECT_EQ(d->GetPassword(), L"pass-1234");
        ExpectHeld(d);
    }
    EXPECT_EQ(idle->GetCmdState(), CMDSTATE_DONE);
    EXPECT_FALSE(idle->IsBusy());
}

TEST_P(FamilyStarters, WarnWhenNoRowIsTicked) {
    const Starter& s = GetParam();
    ovDevice* d = Listed({25, 26, 27, 36});
    // A busy row shows image 2 and is never taken.
    dlg->DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, 2);
    std::vector<Warning> warnings;
    ModalScript script;
    script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
    Click(s.button);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(warnings, std::vector<Warning>{kSelectOne});
    EXPECT_EQ(Queued(), 0u);
}

TEST_P(FamilyStarters, CancelAtTheFirstDeviceQueuesNothingAndLeavesTheRowsSelectable) {
    const Starter& s = GetParam();
    ovDevice* a = Listed({25, 26, 27, 36});
    ovDevice* b = Listed({25, 26, 27, 36});
    SetTick(a);
    SetTick(b);
    ModalScript script;
    // One step is enough for two ticked devices: Cancel at the first ends the run, and the second
    // is released without being asked about.
    script.Then(s.templ, [](QWidget* m) { optest::Click(m, IDCANCEL); });
    Click(s.button);
    dlg->Pump();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Queued(), 0u);
    for (ovDevice* d : {a, b}) ExpectReleased(d);
}

TEST_P(FamilyStarters, ARefusedBlockGivesTheDeviceBackWithTheFailureText) {
    const Starter& s = GetParam();
    ovDevice* a = Listed({25, 26, 27, 36});
    ovDevice* b = Listed({25, 26, 27, 36});
    SetTick(a);
    SetTick(b);
    // Has to be set before the click, because the blocks are offered to the queue while the click
    // is being handled.
    app.Recorder()->SetRefusing(true);
    ModalScript script;
    script.Then(s.templ, Confirm(L"pass-1234"));
    Click(s.button);
    dlg->Pump();
    EXPECT_TRUE(script.Done());
    // Both devices were tried, so a refusal of the first block does not stop the rest.
    EXPECT_EQ(app.Recorder()->Refused(), 2);
    for (ovDevice* d : {a, b}) {
        ExpectReleased(d);
        EXPECT_EQ(StatusCell(d), s.failure);
    }
    EXPECT_TRUE(logger.Has(s.log));
}

// The name of the starter becomes the end of the test name. GoogleTest accepts only letters,
// digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(EachButton, FamilyStarters, ::testing::ValuesIn(kFamily),
                         [](const ::testing::TestParamInfo<Starter>& i) { return std::string(i.param.name); });

// Three devices get three different answers: a is confirmed, b is passed over with button 5, and c
// is cancelled. The later Cancel does not take back a, which is queued with the password typed for
// it.
TEST_F(Starters, ThePromptWalksTheDevicesOneByOneAndOnlyTheConfirmedAreQueued) {
    ovDevice* a = Listed({27});
    ovDevice* b = Listed({27});
    ovDevice* c = Listed({27});
    for (ovDevice* d : {a, b, c}) SetTick(d);
    ModalScript script;
    script.Then(kPrompt, [](QWidget* m) {
        guitest::Shot(m, "starter_prompt_walk");
        QTest::mouseClick(optest::Item(m, 4097)->Widget(), Qt::LeftButton);  // untick: one at a time
        optest::SetText(m, 4024, L"first-pw");
        optest::Click(m, IDOK);
    });
    script.Then(kPrompt, [](QWidget* m) { optest::Click(m, 5); });
    script.Then(kPrompt, [](QWidget* m) { optest::Click(m, IDCANCEL); });
    Click(4005);
    dlg->Pump();
    EXPECT_TRUE(script.Done()) << script.Left();
    ExpectQueued({a}, CMD_LOCATOR, REQ_SET, WM_LOCATOR);
    EXPECT_EQ(a->GetPassword(), L"first-pw");
    ExpectHeld(a);
    ExpectReleased(b);
    ExpectReleased(c);
}

// ---- save ----

TEST_F(Starters, SaveTakesTheIdleUnsavedDevicesWhateverIsTicked) {
    // Each device stands for one case: unsaved and idle, unsaved but busy, and ticked with nothing
    // to save. Only the first may be queued, which shows that the tick plays no part.
    ovDevice* unsaved = Listed({34});
    ovDevice* busy = Listed({34});
    ovDevice* ticked = Listed({34});
    for (ovDevice* d : {unsaved, busy}) dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(d), 0);
    busy->SetBusy();
    SetTick(ticked);
    std::wstring line;
    ModalScript script;
    // Capturing by reference works here because the dialog opens and closes inside Click, while
    // line still exists.
    script.Then(kPrompt, [&](QWidget* m) {
        line = optest::ItemText(m, 4076);
        EXPECT_FALSE(optest::Item(m, 4097)->IsWindowVisible()) << "one device";
        optest::SetText(m, 4024, L"save-pass");
        optest::Click(m, IDOK);
    });
    Click(4010);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(line, L"Device : \nOX-1000 (10.2.0.3)");
    ExpectQueued({unsaved}, CMD_EXPLICITSAVE, REQ_SET, WM_EXPLICITSAVE);
    EXPECT_EQ(unsaved->GetCmdState(), CMDSTATE_PENDING);
}

TEST_F(Starters, SaveWithNothingToSaveSaysSoWithoutTitleLine) {
    ovDevice* busy = Listed({34});
    // The second round adds a device that has unsaved settings but is busy. It must lead to the
    // same message as having nothing unsaved.
    for (const bool withBusyUnsaved : {false, true}) {
        SCOPED_TRACE(withBusyUnsaved ? "only a busy unsaved device" : "nothing unsaved");
        if (withBusyUnsaved) {
            dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(busy), 0);
            busy->SetBusy();
        }
        mwtest::DialogScript boxes(dlg.get());
        // The Return key closes the box. Click would not come back while it is open.
        boxes.Then([](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); });
        Click(4010);
        ASSERT_EQ(boxes.Dialogs().size(), 1u);
        const mwtest::DialogScript::Seen& box = boxes.Dialogs()[0];
        EXPECT_EQ(box.caption, L"");
        EXPECT_EQ(box.title, L"");
        EXPECT_EQ(box.message, L"All configurations are saved.");
        EXPECT_EQ(box.width, 360);
        EXPECT_EQ(box.height, 256);
        EXPECT_EQ(Queued(), 0u);
    }
}

TEST_F(Starters, ARefusedSaveOrSerialNumberBlockGivesTheDeviceBack) {
    struct Case {
        const char* name;
        std::function<void()> start;
        const wchar_t* log;
        std::wstring failure;
    };
    // One device serves both starters: it has 34 for save and 41 for the serial number. The second
    // case can only start because the first refusal has left the device free again.
    ovDevice* d = Listed({34, 41});
    dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(d), 0);
    const Case cases[] = {
        {"save", [&] { Click(4010); }, L"[OnBtnSave] pBlk InsertReq failed", L"Fail to save configurations"},
        {"serial number", [&] { ClickSerialNumber(); }, L"[OnSNClick] pBlk InsertReq failed", L"Fail to retrieve Serial Number"},
    };
    app.Recorder()->SetRefusing(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript script;
        script.Then(kPrompt, Confirm(L"pass-1234"));
        c.start();
        dlg->Pump();
        EXPECT_TRUE(script.Done());
        ExpectReleased(d);
        EXPECT_EQ(StatusCell(d), c.failure);
        EXPECT_TRUE(logger.Has(c.log));
    }
}

// ---- serial number ----

TEST_F(Starters, ASerialNumberClickPromptsForEveryIdleDeviceWithoutItsNumber) {
    // Three of the five devices must be left out, each for its own reason: its number is already
    // known, it lacks TLV 41, or it is busy. Two of those are ticked and the two expected ones are
    // not, so ticks do not count here either.
    DeviceSpec known;
    known.serial = "SN-0001";
    ovDevice* withNumber = ListedAs(known);
    ovDevice* first = ListedAs(DeviceSpec{});
    ovDevice* without41 = Listed({4, 5});
    ovDevice* busy = ListedAs(DeviceSpec{});
    ovDevice* second = ListedAs(DeviceSpec{});
    busy->SetBusy();
    SetTick(withNumber);
    SetTick(without41);
    int shown = 0;
    ModalScript script;
    script.Then(kPrompt, [&](QWidget* m) {
        // Records whether the box for all devices is offered: 2 if it is visible, as with several
        // devices, and 1 if not. A value of 0 would mean that the prompt never came.
        shown = optest::Item(m, 4097)->IsWindowVisible() ? 2 : 1;
        optest::SetText(m, 4024, L"sn-pass1");
        optest::Click(m, IDOK);
    });
    ClickSerialNumber();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(shown, 2);
    ExpectQueued({first, second}, CMD_SN, REQ_GET, WM_SN);
    EXPECT_EQ(first->GetCmdState(), CMDSTATE_PENDING);
}

TEST_F(Starters, ASerialNumberClickWithNoDeviceToAskDoesNothingVisible) {
    DeviceSpec known;
    known.serial = "SN-0001";
    ListedAs(known);
    Listed({4, 5});
    mwtest::DialogScript boxes(dlg.get());
    ClickSerialNumber();
    // Waits a moment so that a box opened with some delay would also be noticed.
    QTest::qWait(50);
    EXPECT_TRUE(boxes.Dialogs().empty());
    EXPECT_EQ(Queued(), 0u);
}

// ---- web page ----

TEST_F(Starters, WebQueuesAQueryPerTickedRowWithoutADialog) {
    ovDevice* a = Listed({28});
    ovDevice* idle = Listed({28});
    ovDevice* b = Listed({28});
    SetTick(a);
    SetTick(b);
    // Gives the state a known value, so that the check below can tell a query apart from the set
    // commands, which change it to PENDING.
    a->SetCmdState(CMDSTATE_DONE);
    mwtest::DialogScript boxes(dlg.get());
    Click(4006);
    EXPECT_TRUE(boxes.Dialogs().empty());
    ExpectQueued({a, b}, CMD_WEBSITE, REQ_QUERY, WM_WEBSITE);
    EXPECT_EQ(a->GetCmdState(), CMDSTATE_DONE) << "a query leaves the command state";
    EXPECT_FALSE(idle->IsBusy());

    // Nothing ticked: the warning. A refused block: the log line; nothing was taken.
    for (ovDevice* d : {a, b}) dlg->DeviceList().SetCellImage(d->GetListRow(), COL_CHECK, 0);
    std::vector<Warning> warnings;
    ModalScript script;
    script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
    Click(4006);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(warnings, std::vector<Warning>{kSelectOne});
    SetTick(a);
    app.Recorder()->SetRefusing(true);
    Click(4006);
    EXPECT_TRUE(logger.Has(L"[OnBtnWeb] pBlk InsertReq failed"));
    EXPECT_FALSE(a->IsBusy());
    // The Status cell stays empty. A refusal is reported in the log alone, unlike the other
    // starters, which also write a failure text for the device.
    EXPECT_EQ(a->GetStatus(), L"");
}

TEST_F(Starters, NothingStartsWithoutAController) {
    // The device is ticked, has unsaved settings and carries the TLVs used for the starters above,
    // so each button would have work to do. That leaves the missing controller as the reason why
    // nothing happens.
    ovDevice* d = Listed({25, 26, 27, 28, 34, 36, 41});
    SetTick(d);
    dlg->SendMessage(WM_ADD_UNSAVED, reinterpret_cast<WPARAM>(d), 0);
    // The controller goes last, after the row and the unsaved mark have been set up with it in
    // place.
    app.controller.reset();
    mwtest::DialogScript boxes(dlg.get());
    for (UINT button : {4002u, 4003u, 4004u, 4005u, 4006u, 4010u}) Click(button);
    ClickSerialNumber();
    QTest::qWait(50);
    // Not even a warning may appear, so the check for the controller has to come before any
    // message about the selection.
    EXPECT_TRUE(boxes.Dialogs().empty());
    EXPECT_FALSE(d->IsBusy());
}

} // namespace
