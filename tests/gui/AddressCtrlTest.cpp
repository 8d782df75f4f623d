// The four-part address control: typing, ".", blank parts, values over 255, paste, programmatic
// set and clear, and how many EN_CHANGE notifications each of them gives the parent.
#include "platform/mfc/CEdit.h"
#include "platform/mfc/CIPAddressCtrl.h"
#include "res/DialogTemplate.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Drives an address control with real key presses and clipboard pastes, and with calls from the
// program, then compares its text, its count of filled parts, its focus and the EN_CHANGE
// notifications its parent received. The AddressCtrl fixture builds a shown, active parent holding
// the address control and a plain edit field, which has the focus at the start. Most behaviour is
// in the table from EditCases, where each row acts on a fresh fixture; separate tests cover blank
// parts as numbers, focus notifications, reflection and the disabled state.
constexpr UINT kAddress = 4040;
constexpr UINT kOther = 4051;

// Counts what the address control reports. The message map names only kAddress, so edits and focus
// changes in the other field are not counted.
class AddressParent : public CWnd {
public:
    AddressParent() { AttachWidget(new QWidget, nullptr, 0, 0); }
    int changes = 0, focusIn = 0, focusOut = 0;
    void OnChange() { ++changes; }
    void OnFocusIn() { ++focusIn; }
    void OnFocusOut() { ++focusOut; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(AddressParent, CWnd)
    ON_EN_CHANGE(kAddress, &AddressParent::OnChange)
    ON_EN_SETFOCUS(kAddress, &AddressParent::OnFocusIn)
    ON_EN_KILLFOCUS(kAddress, &AddressParent::OnFocusOut)
END_MESSAGE_MAP()

// A control that handles its own change notification, as the dialog's address fields do.
class CountingAddress : public CIPAddressCtrl {
public:
    int changes = 0;
    void OnChange() { ++changes; }
    DECLARE_MESSAGE_MAP()
};

// Reflection lets the control handle its own EN_CHANGE. AReflectedChangeStaysWithTheControl shows
// that the parent's handler for the same id is then not called.
BEGIN_MESSAGE_MAP(CountingAddress, CIPAddressCtrl)
    ON_CONTROL_REFLECT(EN_CHANGE, &CountingAddress::OnChange)
END_MESSAGE_MAP()

// Types into whatever has the focus, one key at a time, as a user does.
void Type(const QString& keys) {
    // The focused widget is looked up again for every key, because a third digit or a dot can move
    // the focus to the next part in the middle of the text.
    for (QChar c : keys) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}
void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(QApplication::focusWidget(), key, mods); }
void Paste(const QString& text) {
    // Replaces the clipboard's content and presses Ctrl+V, so the text takes the same way into the
    // control as a user's paste.
    QGuiApplication::clipboard()->setText(text);
    Key(Qt::Key_V, Qt::ControlModifier);
}

class AddressCtrl : public ::testing::Test {
public:
    static void SetUpTestSuite() { guitest::EnsureApp(); }
    void SetUp() override {
        parent.Widget()->resize(300, 80);
        ASSERT_TRUE(address.CreateControl({kAddress, res::DlgKind::IpAddress, 5, 5, 125, 12, L"", WS_VISIBLE | WS_TABSTOP}, &parent));
        ASSERT_TRUE(other.CreateControl({kOther, res::DlgKind::Edit, 5, 25, 125, 12, L"", WS_VISIBLE | WS_TABSTOP}, &parent));
        parent.Widget()->show();
        parent.Widget()->activateWindow();
        // Key presses go to the focused widget, and a widget gets the focus only in an active
        // window, so the window must be active before any test types.
        ASSERT_TRUE(QTest::qWaitForWindowActive(parent.Widget()));
        other.SetFocus();
        // Cleared after the focus has gone to the other field, so the focus counts start from zero
        // in each test.
        parent.focusIn = parent.focusOut = 0;
    }

    // Relies on the control having its four line edits as children, found in order from the first
    // part to the last.
    QLineEdit* Part(int i) const { return address.Widget()->findChildren<QLineEdit*>().at(i); }
    int FocusedPart() const {
        for (int i = 0; i < 4; ++i)
            if (Part(i)->hasFocus()) return i;
        return -1;
    }

    // Declared before the controls, so it is destroyed after them.
    AddressParent parent;
    CIPAddressCtrl address;
    CEdit other;
};

// The changes field counts everything act does, including a SetAddress that only prepares the
// case.
struct EditCase {
    std::string name;
    std::function<void(AddressCtrl&)> act;
    std::wstring text;  // the window text after the act
    int changes;        // EN_CHANGE notifications the parent got
    int nonBlank;       // GetAddress's count
    int focusedPart;    // -1: the focus is not in a part (it starts in the other field)
};

class AddressEdits : public AddressCtrl, public ::testing::WithParamInterface<EditCase> {};

std::vector<EditCase> EditCases() {
    // In the first row each digit notifies once and the dots never do, giving 9. After "192" the
    // focus is already in the blank second part, so the dot typed there does nothing, by the same
    // rule as a lone dot. "300" also notifies three times, the last time already as 255, and does
    // not move on.
    return {
        {"ThreeDigitsMoveOnAndADotAfterThemIsSwallowed", [](AddressCtrl& t) { t.address.SetFocus(); Type("192.168.1.10"); },
         L"192.168.1.10", 3 + 3 + 1 + 2, 4, 3},
        {"ADotMovesOnAfterFewerDigits", [](AddressCtrl& t) { t.address.SetFocus(); Type("10.0.0.1"); }, L"10.0.0.1", 5, 4, 3},
        {"ADotInABlankPartStays", [](AddressCtrl& t) { t.address.SetFocus(); Type("."); }, L"...", 0, 0, 0},
        {"APartTypedOver255Becomes255AndKeepsTheFocus", [](AddressCtrl& t) { t.address.SetFocus(); Type("300"); }, L"255...", 3, 1, 0},
        {"ABlankedFirstPartLeavesTheOthers",
         [](AddressCtrl& t) {
             // One notification for SetAddress and one for the deletion. Ctrl+A selects only the
             // focused part, so the other three keep their numbers.
             t.address.SetAddress(192, 168, 1, 1);
             t.address.SetFocus();
             Key(Qt::Key_A, Qt::ControlModifier);
             Key(Qt::Key_Backspace);
         },
         L".168.1.1", 2, 3, 0},
        {"BackspaceInABlankPartGoesBack",
         [](AddressCtrl& t) {
             // Typing 7 notifies once and the dot moves to the blank second part. The two
             // Backspaces then bring the focus back and empty the first part, with just one more
             // notification.
             t.address.SetFocus();
             Type("7.");
             Key(Qt::Key_Backspace);
             Key(Qt::Key_Backspace);
         },
         L"...", 2, 0, 0},
        {"ArrowsCrossIntoTheNeighbours",
         [](AddressCtrl& t) {
             // Right at the end of the first part enters the second. The first Left only passes
             // the 2, the second crosses back to the end of the first part, so the 3 lands after
             // the 1 and gives 13.
             t.address.SetFocus();
             Type("1");
             Key(Qt::Key_Right);
             Type("2");
             Key(Qt::Key_Left);
             Key(Qt::Key_Left);
             Type("3");
         },
         L"13.2..", 3, 2, 0},
        {"APastedAddressFillsTheParts", [](AddressCtrl& t) { t.address.SetFocus(); Paste("10.20.30.40"); }, L"10.20.30.40", 1, 4, 0},
        {"APastedAddressStartsAtThePartBeingEdited",
         [](AddressCtrl& t) {
             // The 9 notifies once and the whole paste once more. The paste fills the second and
             // third parts, leaves the fourth blank and keeps the focus where it was.
             t.address.SetFocus();
             Type("9.");
             Paste("8.7");
         },
         L"9.8.7.", 2, 3, 1},
        {"APastedPartOver255Becomes255", [](AddressCtrl& t) { t.address.SetFocus(); Paste(" 1.2.3.999 "); }, L"1.2.3.255", 1, 4, 0},
        {"PastedDigitsGoInAtTheCursor",
         [](AddressCtrl& t) {
             // A paste of digits alone goes in at the cursor instead of replacing the part: 1 and
             // 25 make 125. Three typed digits would move the focus on, but here it stays.
             t.address.SetFocus();
             Type("1");
             Paste("25");
         },
         L"125...", 2, 1, 0},
        {"APasteThatIsNoAddressIsRefused",
         [](AddressCtrl& t) {
             // Letters, five parts and a single four-digit number are each refused whole, without
             // a notification. A number over 255 is lowered only when it has three digits, as 999
             // is in the row above.
             t.address.SetFocus();
             Paste("abc");
             Paste("1.2.3.4.5");
             Paste("1234");
         },
         L"...", 0, 0, 0},
        {"SetAddressNotifiesOnce", [](AddressCtrl& t) { t.address.SetAddress(DWORD{0xC0A80001}); }, L"192.168.0.1", 1, 4, -1},
        {"SetAddressTheSameAgainNotifiesAgain",
         [](AddressCtrl& t) {
             // The second call changes nothing yet still notifies, so a handler cannot take a
             // notification as proof of a new value.
             t.address.SetAddress(10, 0, 0, 1);
             t.address.SetAddress(10, 0, 0, 1);
         },
         L"10.0.0.1", 2, 4, -1},
        {"ClearAddressNotifiesOnceAndBlanksEveryPart",
         [](AddressCtrl& t) {
             t.address.SetAddress(10, 0, 0, 1);
             t.address.ClearAddress();
         },
         L"...", 2, 0, -1},
        {"ReadOnlyItTakesNoTypingNorPasteButTheProgramsAddress",
         [](AddressCtrl& t) {
             // Typing and pasting leave no trace, not even a notification; the single one comes
             // from SetAddress, which still works when read-only.
             t.address.SetReadOnly();
             t.address.SetFocus();
             Type("9.");
             Paste("1.2.3.4");
             t.address.SetAddress(5, 6, 7, 8);
         },
         L"5.6.7.8", 1, 4, 0},
        {"NoLongerReadOnlyItTakesTypingAgain",
         [](AddressCtrl& t) {
             // Called without an argument, SetReadOnly turns the state on; FALSE turns it off
             // again.
             t.address.SetReadOnly();
             t.address.SetReadOnly(FALSE);
             t.address.SetFocus();
             Type("9");
         },
         L"9...", 1, 1, 0},
        {"AWindowTextSetsThePartsSilently", [](AddressCtrl& t) { t.address.SetWindowText(L"10..3.4"); }, L"10..3.4", 0, 3, -1},
    };
}

TEST_P(AddressEdits, GiveTheirTextPartsAndNotifications) {
    const EditCase& c = GetParam();
    c.act(*this);
    EXPECT_EQ(address.GetWindowText().str(), c.text);
    EXPECT_EQ(parent.changes, c.changes);
    // Only the returned count of filled parts is compared here; the bytes written are checked in
    // GivesBlankPartsAsZeroInBothForms.
    BYTE b[4];
    EXPECT_EQ(address.GetAddress(b[0], b[1], b[2], b[3]), c.nonBlank);
    EXPECT_EQ(address.IsBlank() != FALSE, c.nonBlank == 0);
    EXPECT_EQ(FocusedPart(), c.focusedPart);
    guitest::Shot(address.Widget(), "address_" + c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, AddressEdits, ::testing::ValuesIn(EditCases()),
                         [](const ::testing::TestParamInfo<EditCase>& i) { return i.param.name; });

TEST_F(AddressCtrl, GivesBlankPartsAsZeroInBothForms) {
    address.SetWindowText(L"192..7.");
    // Starting from 1 shows that GetAddress writes a zero for a blank part rather than leaving the
    // caller's value alone.
    BYTE b[4] = {1, 1, 1, 1};
    EXPECT_EQ(address.GetAddress(b[0], b[1], b[2], b[3]), 2);
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{192, 0, 7, 0}));
    DWORD value = 1;
    EXPECT_EQ(address.GetAddress(value), 2);
    // The first part is the highest byte: 192, 0, 7, 0 become C0, 00, 07, 00.
    EXPECT_EQ(value, 0xC0000700u);
}

TEST_F(AddressCtrl, TellsTheParentWhenTheFocusEntersAndLeavesTheControl) {
    address.SetFocus();
    // The dot moves the focus from the first part to the second. That is a move inside the
    // control, so the parent hears neither a loss nor a new gain of focus.
    Type("1.2");
    EXPECT_EQ(parent.focusIn, 1);
    EXPECT_EQ(parent.focusOut, 0);
    other.SetFocus();
    EXPECT_EQ(parent.focusIn, 1);
    EXPECT_EQ(parent.focusOut, 1);
    EXPECT_EQ(CWnd::GetFocus(), &other);
}

TEST_F(AddressCtrl, AReflectedChangeStaysWithTheControl) {
    CountingAddress own;
    // Uses the same id as the fixture's address control, so the parent's handler would count these
    // changes if they reached it.
    ASSERT_TRUE(own.CreateControl({kAddress, res::DlgKind::IpAddress, 5, 45, 125, 12, L"", WS_VISIBLE}, &parent));
    own.SetAddress(1, 2, 3, 4);
    own.SetFocus();
    Type("5");
    // One change from SetAddress and one from the typed digit.
    EXPECT_EQ(own.changes, 2);
    EXPECT_EQ(parent.changes, 0);
}

TEST_F(AddressCtrl, DisabledItTakesNoTyping) {
    address.SetAddress(1, 2, 3, 4);
    address.EnableWindow(FALSE);
    // The keys go straight to the first part, because a disabled control cannot hold the focus and
    // Type would send them to another field.
    QTest::keyClicks(Part(0), "9");
    EXPECT_EQ(address.GetWindowText().str(), L"1.2.3.4");
    guitest::Shot(address.Widget(), "address_disabled");
}

} // namespace
