// The text limit of the edit field: what the user types or pastes stops at the limit (UTF-16
// units), text the program sets is taken whole and may then be shortened, and a digits-only field
// keeps its rule under a limit.
#include "platform/mfc/CEdit.h"
#include "res/DialogTemplate.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Puts a real edit control on a small parent window and sends it keys and pastes from a table of
// cases, then compares the text and the number of change notices. The parent counts those notices
// through its message map, and the count is set to zero after the program's own text is in, so it
// covers the user's actions alone.
constexpr UINT kField = 4051;

// Owns the widget it attaches and deletes it in the destructor, so a control placed on it should
// go first.
class EditParent : public CWnd {
public:
    EditParent() {
        AttachWidget(new QWidget, nullptr, 0, 0);
        Widget()->resize(300, 60);
    }
    ~EditParent() override { delete Widget(); }
    int changes = 0;
    void OnChange() { ++changes; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EditParent, CWnd)
    ON_EN_CHANGE(kField, &EditParent::OnChange)
END_MESSAGE_MAP()

struct LimitCase {
    std::string name;
    DWORD style;
    int limit;
    std::wstring programText;
    std::function<void(QLineEdit*)> act;
    std::wstring text;
    int changes;  // by the act
};

// Goes through the clipboard and the key shortcut, as a user's paste does, and replaces what the
// clipboard held.
void Paste(QLineEdit* e, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
}

// Two of the five units are free after "abc", so pasting "12345" gives "abc12" in one change.
// Three emoji are six units: two of them take four, and the fifth unit would split a pair, so it
// stays empty. Replacing a selection by typing "zz" counts two changes, one for each key. With
// digits only and a limit of 3, "1a2b34" becomes "123", as refused letters use up no room.
std::vector<LimitCase> Cases() {
    auto typeKeys = [](const char* keys) { return [keys](QLineEdit* e) { QTest::keyClicks(e, QString::fromLatin1(keys)); }; };
    return {
        {"TypingStopsAtTheLimit", 0, 5, L"", typeKeys("abcdefg"), L"abcde", 5},
        {"TheProgramsTextIsNotCut", 0, 5, L"abcdefghij", [](QLineEdit*) {}, L"abcdefghij", 0},
        {"ALongerTextMayBeShortenedButNotLengthened", 0, 5, L"abcdefghij",
         [](QLineEdit* e) {
             e->end(false);
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClicks(e, QStringLiteral("xy"));
         },
         L"abcdefghi", 1},
        {"APasteIsCutToWhatFits", 0, 5, L"abc", [](QLineEdit* e) { e->end(false); Paste(e, QStringLiteral("12345")); }, L"abc12", 1},
        {"APasteIntoAFullFieldIsRefused", 0, 5, L"abcde", [](QLineEdit* e) { e->end(false); Paste(e, QStringLiteral("x")); }, L"abcde", 0},
        {"ReplacingASelectionWithinTheLimit", 0, 5, L"abcde",
         [](QLineEdit* e) {
             e->selectAll();
             QTest::keyClicks(e, QStringLiteral("zz"));
         },
         L"zz", 2},
        {"UnitsAreUtf16AndNoPairIsSplit", 0, 5, L"",
         [](QLineEdit* e) { Paste(e, QString::fromStdWString(L"\U0001F600\U0001F600\U0001F600")); },
         L"\U0001F600\U0001F600", 1},
        {"WithoutALimitNothingStops", 0, 0, L"", typeKeys("abcdefghijkl"), L"abcdefghijkl", 12},
        {"DigitsOnlyKeepsItsRuleUnderALimit", ES_NUMBER, 3, L"", typeKeys("1a2b34"), L"123", 3},
    };
}

class EditLimits : public ::testing::TestWithParam<LimitCase> {
public:
    static void SetUpTestSuite() { guitest::EnsureApp(); }
};

TEST_P(EditLimits, BoundWhatTheUserEntersOnly) {
    const LimitCase& c = GetParam();
    // Declared before the edit field and so destroyed after it, which keeps the parent's widget
    // alive for as long as the field needs it.
    EditParent parent;
    CEdit edit;
    ASSERT_TRUE(edit.CreateControl({kField, res::DlgKind::Edit, 5, 5, 125, 12, L"", WS_VISIBLE | WS_TABSTOP | c.style}, &parent));
    // A limit of 0 in the table means that none is set, so the field keeps its default.
    if (c.limit) edit.LimitText(c.limit);
    // Set after the limit, so that the cases with ten letters show that the program's text is not
    // cut by it.
    edit.SetWindowText(c.programText);
    parent.Widget()->show();
    auto* line = qobject_cast<QLineEdit*>(edit.Widget());
    line->setFocus();
    // Setting the text above may have sent notices too, and they must not count.
    parent.changes = 0;
    c.act(line);
    EXPECT_EQ(edit.GetWindowText().str(), c.text);
    EXPECT_EQ(parent.changes, c.changes);
}

INSTANTIATE_TEST_SUITE_P(Table, EditLimits, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return i.param.name; });

} // namespace
