// The operation dialogs: their frame (size, caption, buttons, background, taking and releasing the
// devices), the password rule, the walk of the password prompt, the checks and save modes of the
// password change, and the toggles and written switches of the discovery dialog.
#include "app/CLangHelper.h"
#include "dialogs/CPwdChangeDlg.h"
#include "dialogs/CPwdDlg.h"
#include "dialogs/CRebootDlg.h"
#include "dialogs/CSKCACDlg.h"
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CButton.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/OperationFixture.h"

#include <QEvent>
#include <QFontInfo>
#include <QPaintEvent>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

namespace {

using guitest::ModalScript;
using optest::DeviceSpec;
using optest::Ip;
using optest::Item;
using optest::ItemText;
using optest::Warning;

// The template ids tell ModalScript which dialog each step waits for, so a step meant for a
// warning box doesn't run on the dialog behind it.
constexpr unsigned kPwdChange = 1004, kPwdPrompt = 1005, kDiscovery = 1006, kReboot = 1007;
// kInvalid is the title of the warning box and kShort its message. The test with its own language
// file replaces the second but still expects the first.
const std::wstring kShort = L"Password must include at least 4 digits.";
const std::wstring kInvalid = L"Invalid password";

using Factory = std::function<std::unique_ptr<ovOperationDlg>()>;
// The case tables are built before any test body runs, so they hold a way to make a dialog instead
// of a dialog. Each call gives a new one, made once the test has set the DPI and its devices.
template <class T> Factory Make() {
    return [] { return std::unique_ptr<ovOperationDlg>(new T); };
}

class OperationDialogs : public ::testing::Test, protected optest::OperationFixture {
protected:
    // Resets the DPI that DialogFrames sets, so that it doesn't carry over into the next test.
    void TearDown() override { AfxSetDpiOverride(0); }

    // Devices 0..n-1 with saved passwords saved-0, saved-1, ...
    std::vector<ovDevice*> AddDevices(int n, const std::vector<odp_type_t>& tlvs = {}) {
        std::vector<ovDevice*> out;
        // The index runs through all the values: device 2 is OAP-302 with an address ending in 3
        // and the password saved-2. It also comes back as the last byte of the MAC, from which the
        // tests rebuild the expected password with GetMac()[5].
        for (int i = 0; i < n; ++i)
            out.push_back(Add({.n = i, .model = "OAP-30" + std::to_string(i), .ip = Ip(192, 0, 2, i + 1),
                               .password = L"saved-" + std::to_wstring(i), .tlvs = tlvs}));
        return out;
    }
    // The script has to be filled beforehand, since DoModal blocks while the steps run inside its
    // loop. Done() then catches a dialog that closed before all the steps had their turn. An empty
    // device list is for tests that have already called AddDevice themselves.
    INT_PTR Run(ovOperationDlg& dlg, const std::vector<ovDevice*>& devices, ModalScript& script) {
        for (ovDevice* d : devices) dlg.AddDevice(d);
        const INT_PTR result = dlg.DoModal();
        EXPECT_TRUE(script.Done()) << script.Left() << " steps left";
        return result;
    }
};

// Gives a control's place in the dialog's client space, so the expected values don't depend on
// where the dialog stands on the screen.
CRect ClientRectOf(QWidget* modal, int id) {
    CRect rc;
    Item(modal, id)->GetWindowRect(&rc);
    optest::Dlg(modal)->ScreenToClient(&rc);
    return rc;
}

// ---- the frame ----

struct FrameCase {
    std::string name;
    unsigned templ;
    Factory make;
    int devices;
    std::vector<odp_type_t> tlvs;
    int dpi;
    // The outer size, frame included; the button and colour checks work from the client area
    // instead.
    CSize size;
    std::wstring caption;
    std::vector<std::pair<int, std::wstring>> buttons;  // from the right
    // Whether the blue band across the top is expected; of the dialogs in the table only the
    // password change has none.
    bool header;
    // What DoModal returns after Esc. The password prompt gives IDOK even then, because its result
    // lies in the device list it leaves behind; the others give IDCANCEL.
    INT_PTR escResult;
};

// Without this googletest would print a failing parameter as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// The heights hold the rules under test. The prompt grows by 15 for several devices, where its
// check box appears; the reboot dialog goes from 497 to 515 between 120 and 144 DPI; the discovery
// dialog grows by 26 for a second toggle. The change case has type 34 so that Apply & Save is
// shown as its third button.
std::vector<FrameCase> FrameCases() {
    const std::vector<std::pair<int, std::wstring>> okCancel{{IDCANCEL, L"Cancel"}, {IDOK, L"OK"}};
    const std::vector<std::pair<int, std::wstring>> prompt{{IDCANCEL, L"Cancel"}, {5, L"Ignore"}, {IDOK, L"OK"}};
    const std::vector<std::pair<int, std::wstring>> change{{IDCANCEL, L"Cancel"}, {IDOK, L"Apply"}, {4010, L"Apply & Save"}};
    return {
        {"prompt_one", kPwdPrompt, Make<CPwdDlg>(), 1, {}, 96, {485, 296}, L"Password Authentication", prompt, true, IDOK},
        {"prompt_several", kPwdPrompt, Make<CPwdDlg>(), 3, {}, 96, {485, 311}, L"Password Authentication", prompt, true, IDOK},
        {"reboot_96dpi", kReboot, Make<CRebootDlg>(), 2, {}, 96, {680, 497}, L"Reboot Device", okCancel, true, IDCANCEL},
        {"reboot_120dpi", kReboot, Make<CRebootDlg>(), 2, {}, 120, {680, 497}, L"Reboot Device", okCancel, true, IDCANCEL},
        {"reboot_144dpi", kReboot, Make<CRebootDlg>(), 2, {}, 144, {680, 515}, L"Reboot Device", okCancel, true, IDCANCEL},
        {"reboot_192dpi", kReboot, Make<CRebootDlg>(), 1, {}, 192, {680, 515}, L"Reboot Device", okCancel, true, IDCANCEL},
        {"change", kPwdChange, Make<CPwdChangeDlg>(), 3, {34}, 96, {680, 550}, L"Change Password", change, false, IDCANCEL},
        {"discovery_one_toggle", kDiscovery, Make<CSKCACDlg>(), 2, {45}, 96, {680, 539}, L"Password Authentication", okCancel, true, IDCANCEL},
        {"discovery_two_toggles", kDiscovery, Make<CSKCACDlg>(), 2, {45, 46}, 96, {680, 565}, L"Password Authentication", okCancel, true, IDCANCEL},
    };
}

class DialogFrames : public OperationDialogs, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(DialogFrames, OpenTakingTheDevicesAndCloseReleasingThem) {
    const FrameCase& c = GetParam();
    // Before make(), so that the dialog is built at this DPI.
    AfxSetDpiOverride(c.dpi);
    const std::vector<ovDevice*> devices = AddDevices(c.devices, c.tlvs);
    auto dlg = c.make();
    ModalScript script;
    script.Then(c.templ, [&](QWidget* m) {
        CRect outer, client;
        optest::Dlg(m)->GetWindowRect(&outer);
        optest::Dlg(m)->GetClientRect(&client);
        EXPECT_EQ(outer.Width(), c.size.cx);
        EXPECT_EQ(outer.Height(), c.size.cy);
        EXPECT_EQ(optest::Dlg(m)->GetWindowText().str(), c.caption);
        const int w = client.Width(), h = client.Height();
        // The buttons are laid out from the right edge with gaps of 10. In a client 680 wide
        // Cancel covers 565 to 655 and Apply 465 to 555; Apply & Save, at 116 the only wider one,
        // covers 339 to 455. After the loop right lies 10 left of the last button, which the
        // colour check below uses to find its face.
        int right = w - 25;
        for (const auto& [id, caption] : c.buttons) {
            const int width = id == 4010 ? 116 : 90;
            EXPECT_EQ(ClientRectOf(m, id), CRect(right - width, h - 40, right, h - 13)) << caption;
            EXPECT_EQ(ItemText(m, id), caption);
            right -= width + 10;
        }
        // The devices were taken before the dialog showed, in list order.
        EXPECT_EQ(window.Devices(WM_SET_BUSY), devices);
        // Sent messages are handled before the sender goes on, so the main window has taken each
        // device by the time the dialog appears. Posted ones would leave a gap in which a device
        // could be used by both.
        for (const optest::Message& msg : window.log) {
            EXPECT_TRUE(msg.sent);
            EXPECT_FALSE(msg.dialogShown);
        }
        for (ovDevice* d : devices) {
            EXPECT_TRUE(d->IsBusy());
            EXPECT_TRUE(d->IsGrayedOut());
        }
        // The password field: masked, with the head device's saved password.
        const int field = c.templ == kDiscovery ? 4110 : 4024;
        QLineEdit* edit = optest::Edit(m, field);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // Only the first device's password is offered, even with several in the list.
        EXPECT_EQ(edit->text().toStdWString(), L"saved-0");
        EXPECT_TRUE(QFontInfo(edit->font()).family().startsWith(QStringLiteral("URW Gothic"))) << "the dialog font";
        const QImage img = guitest::Shot(m, "dialog_" + c.name);
        const QColor blue(0, 178, 255);
        // Comparing with c.header checks both ways: the band is there when expected and missing
        // when not. Rows 0 and 49 belong to it and row 50 doesn't, which fixes its height at 50.
        EXPECT_EQ(guitest::Pixel(img, 5, 0) == blue, c.header);
        EXPECT_EQ(guitest::Pixel(img, 5, 49) == blue, c.header);
        EXPECT_NE(guitest::Pixel(img, 5, 50), blue);
        EXPECT_EQ(guitest::Pixel(img, 5, h - 53), QColor(193, 206, 214)) << "the footer's top line";
        EXPECT_EQ(guitest::Pixel(img, 5, h - 1), QColor(221, 226, 231));
        // The leftmost button's face; the discovery dialog's OK waits for a toggle.
        EXPECT_EQ(guitest::Pixel(img, right + 10 + 8, h - 34), c.templ == kDiscovery ? QColor(180, 180, 180) : blue);
        if (c.templ == kPwdPrompt) {
            // FirstMark gives a point of the picture and its colour, looked up in the screenshot
            // with the picture's corner at (36, 66). The mask drops the alpha byte, which can
            // differ between the two images.
            const auto [at, colour] = optest::FirstMark(3025);
            EXPECT_EQ(img.pixel(36 + at.x(), 66 + at.y()) & 0xFFFFFF, colour & 0xFFFFFF) << "the padlock";
            EXPECT_NE(guitest::Pixel(img, 37, 67), QColor(255, 255, 255)) << "its white shows the body";
        }
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(Run(*dlg, devices, script), c.escResult);
    // Each device is handed back with one posted WM_UPDATE_CHECK, in list order, whatever DoModal
    // returned.
    EXPECT_EQ(window.Posted(WM_UPDATE_CHECK), devices);
    for (ovDevice* d : devices) {
        EXPECT_FALSE(d->IsBusy());
        EXPECT_TRUE(d->IsMarkedAlive());
        EXPECT_EQ(d->GetPassword(), L"saved-" + std::to_wstring(d->GetMac()[5])) << "nothing written";
    }
}

INSTANTIATE_TEST_SUITE_P(EachDialog, DialogFrames, ::testing::ValuesIn(FrameCases()),
                         [](const ::testing::TestParamInfo<FrameCase>& i) { return i.param.name; });

TEST_F(OperationDialogs, TheCloseBoxCancelsAsEscDoes) {
    const std::vector<ovDevice*> devices = AddDevices(2);
    CRebootDlg dlg;
    ModalScript script;
    // Closes the window itself instead of sending a key, so the close event has to lead to the
    // same cancel path.
    script.Then(kReboot, [](QWidget* m) { m->close(); });
    EXPECT_EQ(Run(dlg, devices, script), IDCANCEL);
    EXPECT_EQ(window.Posted(WM_UPDATE_CHECK), devices);
    // Cancel releases the devices but doesn't empty the list. The password prompt differs: it
    // removes the devices that weren't confirmed.
    EXPECT_EQ(dlg.GetDeviceCount(), 2) << "the reboot dialog keeps its list";
}

// The dialog counts the paints of its whole area after a Tab.
class WholePaints : public QObject {
public:
    explicit WholePaints(QWidget* w) : m_pWidget(w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // A moving focus repaints small parts anyway. Only a paint whose rectangle is the whole
        // widget shows that the dialog asked for a full redraw.
        if (o == m_pWidget && e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->rect() == m_pWidget->rect()) ++count;
        return false;
    }

private:
    QWidget* m_pWidget;
};

TEST_F(OperationDialogs, TabRepaintsTheRebootDialogButNotTheDiscoveryDialog) {
    for (const bool reboot : {true, false}) {
        const std::vector<ovDevice*> devices = AddDevices(1, {45});
        std::unique_ptr<ovOperationDlg> dlg(reboot ? static_cast<ovOperationDlg*>(new CRebootDlg) : new CSKCACDlg);
        int repaints = -1;
        ModalScript script;
        script.Then(reboot ? kReboot : kDiscovery, [&](QWidget* m) {
            // Lets the paints of the opening finish before the counter is attached; they cover the
            // whole dialog and would be counted otherwise.
            QTest::qWait(50);
            WholePaints paints(m);
            // Focus is put on the password field first, so that Tab starts from the same place in
            // both dialogs. The key then goes to the focused widget, where a real one would
            // arrive.
            Item(m, reboot ? 4024 : 4110)->SetFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::qWait(50);
            repaints = paints.count;
            QTest::keyClick(m, Qt::Key_Escape);
        });
        Run(*dlg, devices, script);
        // One line checks both directions: the reboot dialog must repaint and the discovery dialog
        // must not.
        EXPECT_EQ(repaints > 0, reboot) << (reboot ? "reboot" : "discovery");
    }
}

// The paints of one area of a window, seen as a part of an update.
class AreaPaints : public QObject {
public:
    AreaPaints(QWidget* w, const QRect& area) : m_pWidget(w), m_area(area) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // QRegion::contains with a rectangle is true for any overlap, so a paint that touches only
        // part of the area counts as well.
        if (o == m_pWidget && e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->region().contains(m_area)) ++count;
        return false;
    }

private:
    QWidget* m_pWidget;
    QRect m_area;
};

TEST_F(OperationDialogs, APressOnThePromptsPasswordFieldRepaintsTheCheckBoxBand) {
    const std::vector<ovDevice*> devices = AddDevices(2);
    CPwdDlg dlg;
    int repaints = -1;
    ModalScript script;
    script.Then(kPwdPrompt, [&](QWidget* m) {
        QTest::qWait(50);
        // Created after the wait, so that only paints caused by the click can count. The band is
        // given in the dialog's own coordinates.
        AreaPaints paints(m, QRect(130, 194, 503, 15));
        QTest::mouseClick(Item(m, 4024)->Widget(), Qt::LeftButton);
        QTest::qWait(50);
        repaints = paints.count;
        QTest::keyClick(m, Qt::Key_Escape);
    });
    Run(dlg, devices, script);
    EXPECT_GT(repaints, 0);
}

// ---- the password rule ----

struct RuleDialog {
    std::string name;
    unsigned templ;
    Factory make;
    std::vector<odp_type_t> tlvs;
    // The control id of the password field, which is 4110 in the discovery dialog and 4024 in the
    // other three.
    int field;
    // Makes the rest of the dialog valid (the toggle changed, the new password typed).
    std::function<void(QWidget*)> prepare;
    int notices;  // boxes shown on success
};

struct RuleInput {
    std::wstring password;
    std::wstring message;  // empty: accepted
};

// Each dialog is brought to a state where the password alone decides. The change dialog needs a
// valid pair of new passwords; the discovery dialog needs a changed toggle, since its OK is
// disabled until then, and the wait covers the moment before it is enabled.
std::vector<RuleDialog> RuleDialogs() {
    auto none = [](QWidget*) {};
    return {
        {"prompt", kPwdPrompt, Make<CPwdDlg>(), {}, 4024, none, 0},
        {"reboot", kReboot, Make<CRebootDlg>(), {}, 4024, none, 0},
        {"change", kPwdChange, Make<CPwdChangeDlg>(), {34}, 4024,
         [](QWidget* m) {
             optest::SetText(m, 4058, L"new-pass");
             optest::SetText(m, 4062, L"new-pass");
         },
         1},
        {"discovery", kDiscovery, Make<CSKCACDlg>(), {45}, 4110,
         [](QWidget* m) {
             optest::Click(m, 4111);
             EXPECT_TRUE(guitest::WaitFor([&] { return Item(m, IDOK)->IsWindowEnabled() != FALSE; }));
         },
         0},
    };
}

TEST_F(OperationDialogs, EveryDialogTakesAPasswordOfFourUtf16UnitsThatADeviceCanCarry) {
    const std::wstring bad = L"Invalid character";
    // The length is checked before the characters: the accented letter with one emoji is 1 + 2 = 3
    // units and gets the length message, although the emoji could not be carried either. U+0100 is
    // the first code point that no longer fits into 8 bits, while four spaces count like other
    // characters.
    const RuleInput inputs[] = {
        {L"abc", kShort},
        {L"abcd", L""},
        {L"    ", L""},
        {L"\u00e9\U0001F600", kShort},    // two characters, three UTF-16 units
        {L"\U0001F600\U0001F600", bad},  // four units, but not 8-bit
        {L"ab\u0100d", bad},
        {std::wstring(300, L'p'), L""},  // no upper limit
    };
    for (const RuleDialog& d : RuleDialogs()) {
        for (const RuleInput& in : inputs) {
            SCOPED_TRACE(d.name + " " + text::ToUtf8(in.password));
            // Both are emptied for each input, so that the next AddDevices starts again with a
            // single device whose password is saved-0.
            window.log.clear();
            devices.clear();
            const std::vector<ovDevice*> list = AddDevices(1, d.tlvs);
            auto dlg = d.make();
            std::vector<Warning> warnings;
            ModalScript script;
            script.Then(d.templ, [&](QWidget* m) {
                d.prepare(m);
                // Typed after prepare, so that nothing done there can overwrite the password under
                // test.
                optest::SetText(m, d.field, in.password);
                optest::Click(m, IDOK);
            });
            // A refusal shows one box and then returns to the same dialog, still open with the
            // typed text, so the script needs a step for each. Esc ends the dialog without
            // writing.
            if (!in.message.empty()) {
                script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
                script.Then(d.templ, [&](QWidget* m) {
                    EXPECT_EQ(optest::Edit(m, d.field)->text().toStdWString(), in.password) << "kept as typed";
                    QTest::keyClick(m, Qt::Key_Escape);
                });
            } else {
                // An accepted password closes the dialog by itself. Only the change dialog shows a
                // box on the way, which has to be answered or DoModal would not return.
                for (int i = 0; i < d.notices; ++i) script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
            }
            Run(*dlg, list, script);
            if (in.message.empty()) {
                EXPECT_EQ(list[0]->GetPassword(), in.password);
                EXPECT_EQ(warnings.size(), static_cast<size_t>(d.notices));
            } else {
                EXPECT_EQ(warnings, (std::vector<Warning>{{kInvalid, in.message}}));
                EXPECT_EQ(list[0]->GetPassword(), L"saved-0") << "nothing written";
            }
        }
    }
}

// ---- the password prompt's walk ----

enum class Act { Ok, Ignore, Cancel, CloseBox };
struct WalkStep {
    Act act;
    std::wstring password;  // typed before OK
    int tick = -1;          // -1 leaves the box, 0 unticks, 1 ticks
};
// The numbers in shown, kept and released are positions in the device list. shown has one entry
// per step; kept and released together name each device once.
struct WalkCase {
    std::string name;
    int devices;
    std::vector<WalkStep> steps;
    std::vector<int> shown;  // the device each step starts on
    std::vector<int> kept;
    std::vector<std::wstring> passwords;  // of every device afterwards
    std::vector<int> released;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// OK with the box unticked confirms one device, and with it ticked the current device and all that
// follow. In "reticked" device 0 gets p-one alone, then p-two goes to devices 1 and 2 in one step.
// Ignore drops by the same rule, while Cancel drops everything not yet confirmed. The box keeps
// its state between steps: "untick_ignore_ok" unticks it once and still walks device by device.
std::vector<WalkCase> WalkCases() {
    return {
        {"one_ok", 1, {{Act::Ok, L"pass-one"}}, {0}, {0}, {L"pass-one"}, {}},
        {"one_ignore", 1, {{Act::Ignore, L""}}, {0}, {}, {L"saved-0"}, {0}},
        {"one_cancel", 1, {{Act::Cancel, L""}}, {0}, {}, {L"saved-0"}, {0}},
        {"ok_ignore_cancel",
         3,
         {{Act::Ok, L"p-first", 0}, {Act::Ignore, L""}, {Act::Cancel, L""}},
         {0, 1, 2},
         {0},
         {L"p-first", L"saved-1", L"saved-2"},
         {1, 2}},
        {"reticked",
         3,
         {{Act::Ok, L"p-one", 0}, {Act::Ok, L"p-two", 1}},
         {0, 1},
         {0, 1, 2},
         {L"p-one", L"p-two", L"p-two"},
         {}},
        {"left_ticked_ok", 3, {{Act::Ok, L"same"}}, {0}, {0, 1, 2}, {L"same", L"same", L"same"}, {}},
        {"left_ticked_ignore", 3, {{Act::Ignore, L""}}, {0}, {}, {L"saved-0", L"saved-1", L"saved-2"}, {0, 1, 2}},
        {"cancel_first", 3, {{Act::Cancel, L""}}, {0}, {}, {L"saved-0", L"saved-1", L"saved-2"}, {0, 1, 2}},
        {"ok_then_close_box", 3, {{Act::Ok, L"a-pass", 0}, {Act::CloseBox, L""}}, {0, 1}, {0}, {L"a-pass", L"saved-1", L"saved-2"}, {1, 2}},
        {"untick_ignore_ok",
         3,
         {{Act::Ignore, L"", 0}, {Act::Ok, L"p-mid"}, {Act::Ok, L"p-last"}},
         {0, 1, 2},
         {1, 2},
         {L"saved-0", L"p-mid", L"p-last"},
         {0}},
    };
}

class PromptWalks : public OperationDialogs, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(PromptWalks, KeepTheConfirmedDevicesWithTheirPasswords) {
    const WalkCase& c = GetParam();
    std::vector<ovDevice*> list = AddDevices(c.devices);
    // The third device: a model with a line break and no address yet.
    if (c.devices == 3) {
        // The line break must not reach the label, and the unknown address is expected as four
        // times 255.
        list[2]->SetModel("OAP-302\r\n");
        list[2]->SetIPv4Address(kIPv4Unknown);
    }
    const std::wstring lines[] = {L"Device : \nOAP-300 (192.0.2.1)", L"Device : \nOAP-301 (192.0.2.2)",
                                  L"Device : \nOAP-302 (255.255.255.255)"};
    CPwdDlg dlg;
    ModalScript script;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        // i is captured by value because the steps run later, inside DoModal, when the loop
        // variable is gone. All steps wait for the same template: the prompt stays open and is
        // filled anew for each device.
        script.Then(kPwdPrompt, [&, i](QWidget* m) {
            const WalkStep& s = c.steps[i];
            const int shown = c.shown[i];
            EXPECT_EQ(ItemText(m, 4076), lines[shown]) << "step " << i;
            // Each device brings its own saved password into the field; what was typed for the one
            // before must not stay.
            EXPECT_EQ(optest::Edit(m, 4024)->text().toStdWString(), L"saved-" + std::to_wstring(shown)) << "step " << i;
            auto* box = dynamic_cast<CButton*>(Item(m, 4097));
            // With one device the box is hidden but still ticked, so the rule for a ticked box
            // applies and simply finds no further devices.
            EXPECT_EQ(box->IsWindowVisible() != FALSE, c.devices > 1);
            if (i == 0) {
                EXPECT_EQ(box->GetCheck(), BST_CHECKED) << "ticked from the start, shown or not";
                guitest::Shot(m, "prompt_walk_" + c.name);
            }
            // A click flips the box, so it is made only when the state differs. BST_UNCHECKED is 0
            // and BST_CHECKED is 1, which lets tick be compared directly.
            if (s.tick >= 0 && box->GetCheck() != s.tick) QTest::mouseClick(box->Widget(), Qt::LeftButton);
            EXPECT_EQ(box->GetCheck(), s.tick >= 0 ? s.tick : box->GetCheck());
            switch (s.act) {
            case Act::Ok:
                optest::SetText(m, 4024, s.password);
                optest::Click(m, IDOK);
                break;
            case Act::Ignore: optest::Click(m, 5); break;
            case Act::Cancel: optest::Click(m, IDCANCEL); break;
            case Act::CloseBox: m->close(); break;
            }
        });
    }
    // The result doesn't tell a confirmed prompt from a cancelled one. A caller has to look at the
    // remaining list, which may be empty.
    EXPECT_EQ(Run(dlg, list, script), IDOK) << "however it closes";
    std::vector<ovDevice*> kept;
    for (int k : c.kept) kept.push_back(list[static_cast<size_t>(k)]);
    EXPECT_EQ(*dlg.GetDeviceList(), kept);
    EXPECT_EQ(dlg.GetDeviceCount(), static_cast<int>(kept.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->GetPassword(), c.passwords[i]) << i;
        // OK writes the typed password as the current and the new one alike, and a dropped device
        // keeps both.
        EXPECT_EQ(list[i]->GetNewPassword(), c.passwords[i]) << i;
    }
    std::vector<ovDevice*> released;
    for (int r : c.released) released.push_back(list[static_cast<size_t>(r)]);
    // Dropped devices are released in list order, and no message goes out for a confirmed one.
    EXPECT_EQ(window.Posted(WM_UPDATE_CHECK), released);
    for (ovDevice* d : released) EXPECT_FALSE(d->IsBusy());
    // The devices that stay in the list remain busy for the operation that follows the prompt.
    for (ovDevice* d : kept) EXPECT_TRUE(d->IsBusy()) << "kept devices stay taken";
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, PromptWalks, ::testing::ValuesIn(WalkCases()),
                         [](const ::testing::TestParamInfo<WalkCase>& i) { return i.param.name; });

// ---- the reboot dialog ----

TEST_F(OperationDialogs, RebootOkWritesOneCurrentPasswordAndLeavesTheNewOne) {
    std::vector<ovDevice*> list = AddDevices(3);
    // A new password that differs from the saved one shows whether OK touches that field. Had it
    // written both, as the prompt does, "earlier" would be lost.
    list[1]->SetNewPassword(L"earlier");
    CRebootDlg dlg;
    ModalScript script;
    script.Then(kReboot, [&](QWidget* m) {
        EXPECT_EQ(optest::Edit(m, 4024)->text().toStdWString(), L"saved-0");
        optest::SetText(m, 4024, L"typed-pw");
        // Return in the password field has to work as OK.
        QTest::keyClick(m, Qt::Key_Return);
    });
    EXPECT_EQ(Run(dlg, list, script), IDOK);
    const std::wstring newPasswords[] = {L"saved-0", L"earlier", L"saved-2"};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->GetPassword(), L"typed-pw");
        EXPECT_EQ(list[i]->GetNewPassword(), newPasswords[i]);
        EXPECT_TRUE(list[i]->IsBusy());
    }
    // After OK nothing is released: the devices stay busy and in the list for the reboot itself.
    EXPECT_TRUE(window.Posted(WM_UPDATE_CHECK).empty());
    EXPECT_EQ(dlg.GetDeviceCount(), 3);
}

// ---- the password change ----

class PasswordChange : public OperationDialogs {
protected:
    struct Entry {
        std::wstring current, next, confirm;
    };
    // Types the entries, presses the button and reads the boxes that follow (closing the dialog
    // with Esc when it stays open).
    INT_PTR Confirm(CPwdChangeDlg& dlg, const std::vector<ovDevice*>& list, const Entry& e, int button, int boxes,
                    bool staysOpen, std::vector<Warning>& warnings) {
        // The steps follow the order of events: the dialog, then the expected boxes, then the
        // dialog again if it was refused. A wrong number of boxes leaves steps over or a box
        // unanswered, so callers have to give it exactly.
        ModalScript script;
        script.Then(kPwdChange, [&](QWidget* m) {
            optest::SetText(m, 4024, e.current);
            optest::SetText(m, 4058, e.next);
            optest::SetText(m, 4062, e.confirm);
            optest::Click(m, button);
        });
        for (int i = 0; i < boxes; ++i) script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
        if (staysOpen) script.Then(kPwdChange, [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
        return Run(dlg, list, script);
    }
};

TEST_F(PasswordChange, TheChecksRunInOrderAndStopAtTheFirstFailure) {
    // Texts of our own for the two "too short" ids, which read alike in English.
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("tul_opdlg_" + std::to_string(::getpid()));
    fs::create_directories(root / "TUL" / "language");
    // Sends the lookup of language files to the test's own folder, so it has to be set before the
    // language helper is created.
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    // The file is UTF-16 little endian, so it starts with the bytes FF FE, and it is opened as
    // binary to keep them as they are. The stream is a temporary: it is closed at the end of this
    // statement, so the text is on disk before the language is selected.
    std::ofstream(root / "TUL" / "language" / "xx-TEST.cfg", std::ios::binary)
        << "\xFF\xFE"
        << text::ToUtf16Le(L"[xx-TEST]\r\nIDS_LANGUAGE_NAME=Test\r\nIDS_INVALID_PASSWORD_CONTENT=current too short\r\n"
                           L"IDS_NEWPWD_TOO_SHORT=new too short\r\n");
    CLangHelper lang([] { return std::wstring(L"xx-TEST"); });
    lang.Select(L"xx-TEST");
    struct Case {
        Entry entry;
        std::wstring message;
    };
    // The first row is wrong in every field, and the message about the current password shows that
    // it is checked first. The last row has a current password of four units and a matching pair
    // of four units, so only the character check is left to refuse it.
    const Case cases[] = {
        {{L"abc", L"x", L"y"}, L"current too short"},      // 7189 before the mismatch
        {{L"abc", L"", L""}, L"current too short"},
        {{L"abcd", L"", L""}, L"new too short"},           // empty fields match: 7191
        {{L"abcd", L"Secret1", L"secret1"}, L"The passwords do not match."},  // 7190, case-sensitive
        {{L"abcd", L"abc", L"abc"}, L"new too short"},
        {{L"abcd", L"ab\u0100d", L"ab\u0100d"}, L"Invalid character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.entry.current + L"/" + c.entry.next + L"/" + c.entry.confirm));
        devices.clear();
        const std::vector<ovDevice*> list = AddDevices(2, {34});
        CPwdChangeDlg dlg;
        std::vector<Warning> warnings;
        // One box comes up, the dialog stays open, and it is Esc that gives the IDCANCEL.
        EXPECT_EQ(Confirm(dlg, list, c.entry, IDOK, 1, true, warnings), IDCANCEL);
        EXPECT_EQ(warnings, (std::vector<Warning>{{kInvalid, c.message}}));
        for (ovDevice* d : list) {
            EXPECT_EQ(d->GetPassword(), L"saved-" + std::to_wstring(d->GetMac()[5]));
            // A refused entry must leave the save mode alone as well, as it is written together
            // with the passwords.
            EXPECT_EQ(d->GetSaveMode(), SAVEMODE_NONE);
        }
    }
    fs::remove_all(root);
}

TEST_F(PasswordChange, NewPasswordsStopAt32Utf16UnitsAndTheCurrentOneDoesNot) {
    const std::vector<ovDevice*> list = AddDevices(1, {34});
    CPwdChangeDlg dlg;
    ModalScript script;
    script.Then(kPwdChange, [&](QWidget* m) {
        // Typed key by key, as a user would: of the 40 letters the field keeps the first 32 and
        // ignores the rest.
        QTest::keyClicks(optest::Edit(m, 4058), QString(40, QLatin1Char('n')));
        QTest::keyClicks(optest::Edit(m, 4062), QString(40, QLatin1Char('n')));
        QTest::keyClicks(optest::Edit(m, 4024), QString(40, QLatin1Char('c')));
        EXPECT_EQ(optest::Edit(m, 4058)->text().size(), 32);
        EXPECT_EQ(optest::Edit(m, 4062)->text().size(), 32);
        // The current password's field isn't emptied first. It holds the 7 units of saved-0, to
        // which all 40 typed ones are added.
        EXPECT_EQ(optest::Edit(m, 4024)->text().size(), 40 + 7) << "after the saved password";
        for (int id : {4058, 4062, 4024}) EXPECT_EQ(optest::Edit(m, id)->echoMode(), QLineEdit::Password);
        guitest::Shot(m, "dialog_change_typed");
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(Run(dlg, list, script), IDCANCEL);
}

TEST_F(PasswordChange, ANewPasswordEqualToTheCurrentOneIsAccepted) {
    const std::vector<ovDevice*> list = AddDevices(1, {34});
    CPwdChangeDlg dlg;
    std::vector<Warning> warnings;
    // The one box is the notice about the browser history, which follows a successful change; the
    // dialog then closes.
    EXPECT_EQ(Confirm(dlg, list, {L"same-pw", L"same-pw", L"same-pw"}, IDOK, 1, false, warnings), IDOK);
    EXPECT_EQ(list[0]->GetPassword(), L"same-pw");
    EXPECT_EQ(list[0]->GetNewPassword(), L"same-pw");
}

struct SaveModeCase {
    std::string name;
    int button;
    // Whether the device under test supports type 34, without which it can't save its settings.
    bool tlv34;
    DWORD before;
    DWORD after;
};

TEST_F(PasswordChange, EachButtonGivesTheSaveModeOfItsTable) {
    // Plain Apply keeps a mode that already has something unsaved and otherwise sets
    // SAVEMODE_APPLY. Apply & Save adds saving to either, but only for a device with type 34.
    // Without it the device falls back to SAVEMODE_APPLY, even from SAVEMODE_UNSAVED, as the last
    // row shows.
    const SaveModeCase cases[] = {
        {"apply", IDOK, true, SAVEMODE_NONE, SAVEMODE_APPLY},
        {"apply, no save TLV", IDOK, false, SAVEMODE_NONE, SAVEMODE_APPLY},
        {"apply, unsaved", IDOK, true, SAVEMODE_UNSAVED, SAVEMODE_UNSAVED},
        {"apply, unsaved and saving", IDOK, false, SAVEMODE_UNSAVED_APPLY_SAVE, SAVEMODE_UNSAVED_APPLY_SAVE},
        {"apply & save", 4010, true, SAVEMODE_APPLY, SAVEMODE_APPLY_SAVE},
        {"apply & save, unsaved", 4010, true, SAVEMODE_UNSAVED, SAVEMODE_UNSAVED_APPLY_SAVE},
        {"apply & save, no save TLV", 4010, false, SAVEMODE_NONE, SAVEMODE_APPLY},
        {"apply & save, no save TLV, unsaved", 4010, false, SAVEMODE_UNSAVED, SAVEMODE_APPLY},
    };
    for (const SaveModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        devices.clear();
        // The first device has TLV 34, so that Apply & Save is shown; the second is the case's.
        ovDevice* shower = Add({.n = 0, .password = L"saved-0", .tlvs = {34}});
        ovDevice* d = Add({.n = 1, .password = L"saved-1", .tlvs = c.tlv34 ? std::vector<odp_type_t>{34} : std::vector<odp_type_t>{}});
        d->SetSaveMode(c.before);
        CPwdChangeDlg dlg;
        std::vector<Warning> warnings;
        // Apply shows an extra box when a listed device can't save. The first device always can,
        // so the case's device alone decides between one box and two.
        const int boxes = c.button == IDOK && !c.tlv34 ? 2 : 1;
        EXPECT_EQ(Confirm(dlg, {shower, d}, {L"old-pass", L"new-pass", L"new-pass"}, c.button, boxes, false, warnings), IDOK);
        EXPECT_EQ(d->GetSaveMode(), c.after);
        EXPECT_EQ(d->GetPassword(), L"old-pass");
        EXPECT_EQ(d->GetNewPassword(), L"new-pass");
        EXPECT_TRUE(d->IsBusy());
    }
}

TEST_F(PasswordChange, ApplyNamesTheFirstDeviceThatCannotSaveOnceThenAsksToClearTheBrowser) {
    const std::wstring clearCache =
        L"If you fail to login on administrator account from device web GUI, please delete browser history and try again.";
    struct Case {
        std::string name;
        std::vector<bool> tlv34;
        int button;
        std::vector<Warning> expected;
    };
    // In "two cannot" the devices 1 and 2 both lack type 34, yet only OAP-301 is named, in a
    // single box. The notice about the browser comes last in every row. The expected text holds
    // the model's own line break: here it is not removed, unlike in the prompt's label.
    const Case cases[] = {
        {"all save", {true, true}, IDOK, {{L"Warning!", clearCache}}},
        {"two cannot", {true, false, false}, IDOK, {{L"Warning!", L"OAP-301\r\n settings are saved and applied."}, {L"Warning!", clearCache}}},
        {"apply & save says nothing of them", {true, false}, 4010, {{L"Warning!", clearCache}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.clear();
        std::vector<ovDevice*> list;
        for (size_t i = 0; i < c.tlv34.size(); ++i)
            list.push_back(Add({.n = static_cast<int>(i), .model = "OAP-30" + std::to_string(i) + "\r\n",
                                .tlvs = c.tlv34[i] ? std::vector<odp_type_t>{34} : std::vector<odp_type_t>{}}));
        CPwdChangeDlg dlg;
        std::vector<Warning> warnings;
        EXPECT_EQ(Confirm(dlg, list, {L"old-pass", L"new-pass", L"new-pass"}, c.button, static_cast<int>(c.expected.size()), false, warnings), IDOK);
        EXPECT_EQ(warnings, c.expected);
    }
}

TEST_F(PasswordChange, ApplyAndSaveIsHiddenWhenNoDeviceCanSave) {
    for (const bool any : {false, true}) {
        devices.clear();
        window.log.clear();
        std::vector<ovDevice*> list = AddDevices(2);
        // Only the second device gets the type, so one capable device anywhere in the list is
        // enough to show the button.
        if (any) list[1]->AddSupportedType(34);
        CPwdChangeDlg dlg;
        std::vector<Warning> warnings;
        ModalScript script;
        script.Then(kPwdChange, [&](QWidget* m) {
            EXPECT_EQ(Item(m, 4010)->IsWindowVisible() != FALSE, any);
            EXPECT_FALSE(Item(m, 4064)->IsWindowVisible()) << "the apply-to-selected box is never shown";
            // The hidden box is still ticked, so code that reads its state sees the same as if a
            // user had ticked it.
            EXPECT_EQ(dynamic_cast<CButton*>(Item(m, 4064))->GetCheck(), BST_CHECKED);
            EXPECT_TRUE(Item(m, 4108)->IsWindowVisible());
            if (!any) guitest::Shot(m, "dialog_change_without_save");
            optest::SetText(m, 4024, L"old-pass");
            optest::SetText(m, 4058, L"new-pass");
            optest::SetText(m, 4062, L"new-pass");
            optest::Click(m, IDOK);
        });
        // Two boxes in both rounds, because at least one device can't save in either and the
        // button is the plain Apply.
        for (int i = 0; i < 2; ++i) script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
        EXPECT_EQ(Run(dlg, list, script), IDOK);
        for (ovDevice* d : list) EXPECT_EQ(d->GetSaveMode(), SAVEMODE_APPLY);
    }
}

TEST_F(PasswordChange, CancelWritesNothingAndReleasesEveryDevice) {
    const std::vector<ovDevice*> list = AddDevices(3, {34});
    CPwdChangeDlg dlg;
    ModalScript script;
    // All three fields hold valid entries, so it is Cancel alone that keeps them from being
    // written.
    script.Then(kPwdChange, [&](QWidget* m) {
        optest::SetText(m, 4024, L"old-pass");
        optest::SetText(m, 4058, L"new-pass");
        optest::SetText(m, 4062, L"new-pass");
        optest::Click(m, IDCANCEL);
    });
    EXPECT_EQ(Run(dlg, list, script), IDCANCEL);
    EXPECT_EQ(window.Posted(WM_UPDATE_CHECK), list);
    for (ovDevice* d : list) {
        EXPECT_EQ(d->GetPassword(), L"saved-" + std::to_wstring(d->GetMac()[5]));
        EXPECT_EQ(d->GetNewPassword(), L"saved-" + std::to_wstring(d->GetMac()[5]));
        EXPECT_EQ(d->GetSaveMode(), SAVEMODE_NONE);
        EXPECT_FALSE(d->IsBusy());
    }
}

// ---- the discovery dialog ----

class DiscoveryDialog : public OperationDialogs {
protected:
    // The types the device supports, and whether its cloud and controller discovery are on; both
    // are on unless a case says otherwise.
    struct Dev {
        std::vector<odp_type_t> tlvs;
        DWORD cloud = 1, ac = 1;
    };
    std::vector<ovDevice*> Devices(const std::vector<Dev>& specs) {
        std::vector<ovDevice*> out;
        for (size_t i = 0; i < specs.size(); ++i) {
            ovDevice* d = Add({.n = static_cast<int>(i), .password = L"saved-" + std::to_wstring(i), .tlvs = specs[i].tlvs,
                               .skyvane = specs[i].cloud, .acDiscovery = specs[i].ac});
            // Every device starts with a controller list and with pending marks that aren't zero.
            // That makes two things visible: whether the dialog replaces the list with another
            // text, and whether it clears the marks.
            d->SetAcDiscoveryText(std::string_view("192.0.2.10,192.0.2.11"));
            d->SetSkyvanePending(7);
            d->SetAcDiscoveryPending(7);
            out.push_back(d);
        }
        return out;
    }
    static CTransParentButtonII* Toggle(QWidget* m, int id) { return dynamic_cast<CTransParentButtonII*>(Item(m, id)); }
};

struct ModeCase {
    std::string name;
    std::vector<std::vector<odp_type_t>> tlvs;
    std::vector<std::pair<DWORD, DWORD>> flags;  // cloud, controller per device
    // Bit 1 stands for the cloud toggle and bit 2 for the controller toggle. A bit is set as soon
    // as one listed device has the matching type, 45 or 46, so one device with each gives 3.
    WORD mode;
    int cloudState, acState;  // -1: hidden
    int height;
    int listTop;
};

TEST_F(DiscoveryDialog, TheModeShowsATogglePerSupportedDiscoveryInItsInitialState) {
    // The initial state is 2 when discovery is on everywhere, 3 when it is off everywhere and 4
    // when the devices differ. Only devices with the matching type count: in "cloud_all_off" the
    // middle device has the flag on but lacks type 45, so the state is still 3. With no supporting
    // device there is no toggle.
    const ModeCase cases[] = {
        {"both_on_off", {{45}, {45, 46}}, {{1, 1}, {1, 0}}, 3, 2, 3, 565, 190},
        {"cloud_mixed", {{45}, {45}, {45}}, {{1, 1}, {0, 1}, {1, 1}}, 1, 4, -1, 539, 164},
        {"cloud_all_off", {{45}, {}, {45}}, {{0, 1}, {1, 1}, {0, 1}}, 1, 3, -1, 539, 164},
        {"controller_all_on", {{46}, {46}}, {{0, 1}, {0, 1}}, 2, -1, 2, 539, 164},
        {"controller_only_in_one", {{45}, {45, 46}}, {{1, 1}, {0, 0}}, 3, 4, 3, 565, 190},
        {"none", {{}, {}}, {{1, 1}, {1, 1}}, 0, -1, -1, 539, 164},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        devices.clear();
        std::vector<Dev> specs;
        for (size_t i = 0; i < c.tlvs.size(); ++i) specs.push_back({c.tlvs[i], c.flags[i].first, c.flags[i].second});
        const std::vector<ovDevice*> list = Devices(specs);
        CSKCACDlg dlg;
        // Added here and not through Run, because the mode is read before the dialog opens. Run
        // then gets an empty list, or each device would be added twice.
        for (ovDevice* d : list) dlg.AddDevice(d);
        EXPECT_EQ(dlg.GetMode(), c.mode);
        ModalScript script;
        script.Then(kDiscovery, [&](QWidget* m) {
            CRect outer;
            optest::Dlg(m)->GetWindowRect(&outer);
            EXPECT_EQ(outer.Height(), c.height);
            EXPECT_EQ(optest::Dlg(m)->GetWindowText().str(), L"Password Authentication");
            // Both captions say Disable, so a ticked box means that discovery is off.
            for (const auto& [id, state, text] : {std::tuple{4111, c.cloudState, L"Disable SKC Discovery"},
                                                  std::tuple{4112, c.acState, L"Disable Controller Discovery"}}) {
                EXPECT_EQ(Toggle(m, id)->IsWindowVisible() != FALSE, state >= 0) << id;
                if (state < 0) continue;
                EXPECT_EQ(Toggle(m, id)->GetState(), state) << id;
                EXPECT_EQ(Toggle(m, id)->GetInitialState(), state) << id;
                EXPECT_EQ(ItemText(m, id), text);
            }
            // The second toggle takes a row of its own and pushes the list and the password field
            // down by 26, from 164 to 190 for the list; the dialog grows by the same amount.
            if (c.cloudState >= 0 && c.acState >= 0) {
                EXPECT_EQ(ClientRectOf(m, 4112), CRect(25, 154, 285, 170));
            }
            EXPECT_EQ(ClientRectOf(m, 4113), CRect(25, c.listTop, 638, c.listTop + 203));
            EXPECT_EQ(ClientRectOf(m, 4110), CRect(40, c.listTop + 233, 398, c.listTop + 257));
            // OK stays disabled until a toggle leaves its initial state.
            EXPECT_FALSE(Item(m, IDOK)->IsWindowEnabled());
            for (ovDevice* d : list) {
                // The marks were set to 7 beforehand, so a zero shows that they have been cleared
                // by the time the dialog is up.
                EXPECT_EQ(d->IsSkyvanePending(), 0u);
                EXPECT_EQ(d->IsAcDiscoveryPending(), 0u);
            }
            EXPECT_EQ(dynamic_cast<CListCtrl*>(Item(m, 4113))->GetItemCount(), static_cast<int>(list.size()));
            guitest::Shot(m, "dialog_discovery_" + c.name);
            QTest::keyClick(m, Qt::Key_Escape);
        });
        EXPECT_EQ(Run(dlg, {}, script), IDCANCEL) << "the devices are in already";
        for (ovDevice* d : list) {
            EXPECT_EQ(d->IsSkyvanePending(), 0u) << "Cancel leaves the marks cleared";
            EXPECT_EQ(d->IsAcDiscoveryPending(), 0u);
        }
    }
}

TEST_F(DiscoveryDialog, ADeviceThatLostItsTlvBeforeTheOpeningShowsStateFiveWithoutImage) {
    // The supported types follow the discovery replies, parsed on the core's threads: they can
    // change between AddDevice and the opening.
    const std::vector<ovDevice*> list = Devices({{{45}, 1, 1}});
    CSKCACDlg dlg;
    dlg.AddDevice(list[0]);
    // The mode was fixed while the device still had type 45, so the toggle is shown. At the
    // opening no device is left to take a state from, which gives 5 instead of 2, 3 or 4.
    list[0]->ClearSupportedTypes();
    ModalScript script;
    script.Then(kDiscovery, [&](QWidget* m) {
        CTransParentButtonII* cloud = Toggle(m, 4111);
        EXPECT_TRUE(cloud->IsWindowVisible());
        EXPECT_EQ(cloud->GetState(), 5);
        const QImage img = guitest::Shot(m, "dialog_discovery_state5").convertToFormat(QImage::Format_RGB32);
        const CRect rc = ClientRectOf(m, 4111);
        // The box is centred in the control's height. Each row is compared with its own pixel at
        // the left, as the background may change from row to row.
        const int top = rc.top + (rc.Height() - 16) / 2;
        // Nothing drawn where the box would be: it shows the dialog's background left of it.
        for (int y = top; y < top + 14; ++y)
            for (int x = rc.left + 5; x < rc.left + 19; ++x) EXPECT_EQ(img.pixel(x, y), img.pixel(rc.left + 1, y)) << x << "," << y;
        // The cycle goes through the user's choices and back to the initial state.
        for (const auto& [state, enabled] : {std::pair{0, true}, std::pair{1, true}, std::pair{5, false}}) {
            QTest::mouseClick(cloud->Widget(), Qt::LeftButton);
            EXPECT_EQ(cloud->GetState(), state);
            EXPECT_TRUE(guitest::WaitFor([&] { return (Item(m, IDOK)->IsWindowEnabled() != FALSE) == enabled; })) << state;
        }
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(Run(dlg, {}, script), IDCANCEL);
}

TEST_F(DiscoveryDialog, ClicksCycleThroughOnOffAndBackAndEnableOkOnlyWhenChanged) {
    // Cloud discovery is on and controller discovery off, so the toggles start in states 2 and 3,
    // one grey and empty, the other grey and ticked.
    const std::vector<ovDevice*> list = Devices({{{45, 46}, 1, 0}});
    CSKCACDlg dlg;
    ModalScript script;
    script.Then(kDiscovery, [&](QWidget* m) {
        CTransParentButtonII* cloud = Toggle(m, 4111);
        // Takes a fresh screenshot and cuts out the 14 by 14 box. The conversion to one fixed
        // format lets the cut-outs be compared with each other and with the loaded images.
        const auto boxAt = [&](const std::string& shot) {
            const QImage img = guitest::Shot(m, shot);
            CRect rc = ClientRectOf(m, 4111);
            return img.copy(rc.left + 5, rc.top + (rc.Height() - 16) / 2, 14, 14).convertToFormat(QImage::Format_RGB32);
        };
        // Every pixel of the state's image that is not white shows in the box.
        const auto shows = [](const QImage& box, UINT id) {
            CGdiPlusBitmapResource png;
            png.Load(id, L"PNG");
            const QImage want = png.Image().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x)
                    if ((want.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF && (box.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF)) return false;
            return true;
        };
        // The grey empty box, then empty, ticked and grey empty again.
        const QImage initial = boxAt("dialog_discovery_click0");
        EXPECT_TRUE(shows(initial, 3138));
        // The three arrays go together, one entry per click. State 0 is the empty box, which
        // leaves discovery on, and state 1 the ticked one, which disables it. The third click
        // returns to the initial state 2, so nothing is changed any more and OK is disabled again.
        const int states[] = {0, 1, 2};
        const bool enabled[] = {true, true, false};
        const UINT images[] = {3136, 3137, 3138};
        QImage previous = initial;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(cloud->Widget(), Qt::LeftButton);
            EXPECT_EQ(cloud->GetState(), states[i]);
            EXPECT_TRUE(guitest::WaitFor([&] { return (Item(m, IDOK)->IsWindowEnabled() != FALSE) == enabled[i]; })) << i;
            const QImage box = boxAt("dialog_discovery_click" + std::to_string(i + 1));
            EXPECT_TRUE(shows(box, images[i])) << "image " << images[i];
            // shows() passes over white pixels, so it could accept a box that hasn't been redrawn.
            // Comparing with the picture before the click rules that out.
            EXPECT_NE(box, previous) << i;
            previous = box;
        }
        // A second shot after the third click has to equal the very first one, so the cycle leaves
        // no trace in the picture.
        EXPECT_EQ(boxAt("dialog_discovery_click3_again"), initial);
        // The controller toggle starts grey ticked: one click enables OK.
        QTest::mouseClick(Toggle(m, 4112)->Widget(), Qt::LeftButton);
        EXPECT_EQ(Toggle(m, 4112)->GetState(), 0);
        EXPECT_TRUE(guitest::WaitFor([&] { return Item(m, IDOK)->IsWindowEnabled() != FALSE; }));
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(Run(dlg, list, script), IDCANCEL);
}

struct OkCase {
    std::string name;
    std::vector<std::vector<odp_type_t>> tlvs;
    std::pair<DWORD, DWORD> flags;  // of every device before
    // Clicks counted from the initial state: one turns discovery on, two turn it off, and three,
    // like none, leave it unchanged.
    int cloudClicks, acClicks;
    // afterwards, of every device: cloud flag, saved, pending; controller flag, saved, pending, text
    DWORD cloud, cloudSaved, cloudPending, ac, acSaved, acPending;
    // "auto" after switching on and "disable" after switching off; an untouched toggle leaves the
    // device's controller list as it was.
    std::wstring acText;
};

TEST_F(DiscoveryDialog, OkWritesTheSwitchesIntoEveryListedDevice) {
    const std::wstring list2 = L"192.0.2.10,192.0.2.11";
    // "cloud off" clicks twice: the flag goes from 1 to 0, the saved copy keeps 1 and the pending
    // mark is set. After three clicks the flag stays 1 and nothing is pending. The two rows with
    // uneven types show that a changed switch goes to every listed device, even to one that lacks
    // the type for it.
    const OkCase cases[] = {
        {"cloud off", {{45}, {45}}, {1, 1}, 2, 0, 0, 1, 1, 1, 1, 0, list2},
        {"cloud back at its initial state", {{45}, {45}}, {1, 1}, 3, 0, 1, 1, 0, 1, 1, 0, list2},
        {"controller on over a list of controllers", {{46}, {46}}, {1, 0}, 0, 1, 1, 1, 0, 1, 0, 1, L"auto"},
        {"controller off", {{46}}, {1, 1}, 0, 2, 1, 1, 0, 0, 1, 1, L"disable"},
        {"mode 3: the cloud-only device gets the controller switch too", {{45}, {45, 46}}, {0, 0}, 0, 1, 0, 0, 0, 1, 0, 1, L"auto"},
        {"mode 3: both changed", {{45, 46}}, {0, 1}, 1, 2, 1, 0, 1, 0, 1, 1, L"disable"},
        {"mode 1: a device without either TLV gets the cloud switch", {{45}, {}}, {1, 1}, 2, 0, 0, 1, 1, 1, 1, 0, list2},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        devices.clear();
        std::vector<Dev> specs;
        for (const auto& t : c.tlvs) specs.push_back({t, c.flags.first, c.flags.second});
        const std::vector<ovDevice*> list = Devices(specs);
        CSKCACDlg dlg;
        ModalScript script;
        script.Then(kDiscovery, [&](QWidget* m) {
            for (int i = 0; i < c.cloudClicks; ++i) QTest::mouseClick(Toggle(m, 4111)->Widget(), Qt::LeftButton);
            for (int i = 0; i < c.acClicks; ++i) QTest::mouseClick(Toggle(m, 4112)->Widget(), Qt::LeftButton);
            optest::SetText(m, 4110, L"typed-pw");
            // OK follows the toggles with a short delay, so its state is looked at only after the
            // event loop has had time to update it.
            QTest::qWait(20);
            // OK stays disabled with the toggles back where they started: press it anyway.
            if (!Item(m, IDOK)->IsWindowEnabled()) Item(m, IDOK)->EnableWindow(TRUE);
            optest::Click(m, IDOK);
        });
        EXPECT_EQ(Run(dlg, list, script), IDOK);
        for (ovDevice* d : list) {
            EXPECT_EQ(d->GetPassword(), L"typed-pw");
            // The typed password becomes the current and the new one, as in the password prompt.
            EXPECT_EQ(d->GetNewPassword(), L"typed-pw");
            EXPECT_EQ(d->GetSkyvane(), c.cloud);
            EXPECT_EQ(d->IsSkyvanePending(), c.cloudPending);
            EXPECT_EQ(d->GetAcDiscovery(), c.ac);
            EXPECT_EQ(d->IsAcDiscoveryPending(), c.acPending);
            EXPECT_EQ(d->GetAcDiscoveryText(), c.acText);
            EXPECT_TRUE(d->IsBusy());
            // The saved copies hold the flags from before.
            d->RestoreSkyvane();
            // Restoring overwrites the flags just written, so it has to come after the checks that
            // read them.
            d->RestoreAcDiscovery();
            EXPECT_EQ(d->GetSkyvane(), c.cloudSaved);
            EXPECT_EQ(d->GetAcDiscovery(), c.acSaved);
        }
    }
}

} // namespace
