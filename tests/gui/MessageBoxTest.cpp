// The four message boxes in every mode: size, caption, texts, painted pieces and results.
#include "app/CErrorDlg.h"
#include "app/CSuccessDlg.h"
#include "app/CWarnDlg.h"
#include "app/CWarnIIDlg.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

using Factory = std::function<std::unique_ptr<ovMessageDlg>()>;

// One box mode with everything the layout test expects of it. The name is more than a label: it
// becomes the test's name and the screenshot's, and the layout test picks the message rectangle by
// it ("error", or a "warn" prefix that is not "warnII"), so renaming a case can change what is
// expected.
struct BoxCase {
    std::string name;
    Factory make;
    int width, height;
    std::wstring caption;
    UINT titleCtl, messageCtl;
    bool titleShown;
    QColor icon;  // invalid: no icon
    QPoint iconProbe;
    std::wstring ok, cancel;  // cancel empty: one button
};

// Colours the layout test expects at the icon probe; the comparison is exact, without tolerance.
const QColor kOrange(240, 131, 0), kRed(227, 0, 1), kGreen(0, 227, 154);
// Client coordinates, written as the icon's corner (36, 66) plus an offset into the picture: the
// triangle is sampled at (56, 114), the circle at (50, 96).
const QPoint kTriangle(36 + 20, 66 + 48), kCircle(36 + 14, 66 + 30);

// The arguments are captured by copy, so the factory can run long after Make has returned, and
// each call builds a fresh box without a parent that the caller owns.
template <class T, class... A> Factory Make(A... a) {
    return [=] { return std::unique_ptr<ovMessageDlg>(new T(nullptr, a...)); };
}

// The modes with an empty caption also hide their title line. The invalid QColor of warn1 means
// that no icon is painted, and the test then expects plain body at the probe.
std::vector<BoxCase> Cases() {
    return {
        {"error", [] { return std::unique_ptr<ovMessageDlg>(new CErrorDlg(nullptr)); }, 432, 256, L"Error", 4095, 4096, true, kRed, kCircle, L"OK", L""},
        {"success0", Make<CSuccessDlg>(0), 360, 236, L"Success", 4091, 4092, true, kGreen, kCircle, L"OK", L""},
        {"success1", Make<CSuccessDlg>(1), 360, 236, L"", 4091, 4092, false, kGreen, kCircle, L"OK", L""},
        {"success2", Make<CSuccessDlg>(2), 440, 276, L"Success", 4091, 4092, true, kGreen, kCircle, L"OK", L""},
        {"warn0", Make<CWarnDlg>(0), 360, 256, L"Warning", 4093, 4094, true, kOrange, kTriangle, L"OK", L""},
        {"warn1", Make<CWarnDlg>(1), 360, 256, L"", 4093, 4094, false, QColor(), kTriangle, L"OK", L""},
        {"warn2", Make<CWarnDlg>(2), 432, 296, L"Warning", 4093, 4094, true, kOrange, kTriangle, L"OK", L""},
        {"warnII0", Make<CWarnIIDlg>(0), 360, 256, L"Warning", 4093, 4094, true, kOrange, kTriangle, L"OK", L"Cancel"},
        {"warnII1", Make<CWarnIIDlg>(1), 432, 296, L"Warning", 4093, 4094, true, kOrange, kTriangle, L"OK", L"Cancel"},
    };
}

// A control that does not exist yields a text no case expects, so the comparison fails with a
// readable value instead of dereferencing null.
std::wstring Text(CWnd* dlg, UINT id) {
    CWnd* c = dlg->GetDlgItem(static_cast<int>(id));
    return c ? c->GetWindowText().str() : L"<missing>";
}

// The expected body colour is read from the picture resource itself, so the test checks which row
// was painted and not a fixed colour. Column 0 stands for the whole row.
QColor BodyRow(int row) {
    CGdiPlusBitmapResource body;
    EXPECT_TRUE(body.Load(3042, L"PNG"));
    return QColor(body.Image().pixel(0, row));
}

// The application must exist before the first widget, so it is ensured before the test body makes
// its box.
class MessageBoxes : public ::testing::TestWithParam<BoxCase> {
protected:
    void SetUp() override { guitest::EnsureApp(); }
};

// DoModal blocks, so the checks are handed to WhenModal beforehand and run while the box is open.
// They end with the Return key, which closes the box and lets DoModal return.
TEST_P(MessageBoxes, ShowsItsLayoutAndPaintsItsPieces) {
    const BoxCase& c = GetParam();
    auto box = c.make();
    box->SetTitle(L"Title line!");
    box->SetMessage(L"A message that is long enough to wrap inside its static over more than one line of text.");
    // An ASSERT inside the callback leaves only the callback. This flag turns true at its end, so
    // a callback that never ran or stopped early still fails the test.
    bool checked = false;
    guitest::WhenModal([&](QWidget* modal) {
        CWnd* dlg = CWnd::FromWidget(modal);
        ASSERT_NE(dlg, nullptr);
        CRect outer, client;
        dlg->GetWindowRect(&outer);
        dlg->GetClientRect(&client);
        EXPECT_EQ(outer.Width(), c.width);
        EXPECT_EQ(outer.Height(), c.height);
        EXPECT_EQ(dlg->GetWindowText().str(), c.caption);
        CWnd* title = dlg->GetDlgItem(static_cast<int>(c.titleCtl));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->IsWindowVisible() != FALSE, c.titleShown);
        // In a mode without a title line the control stays empty although SetTitle was given a
        // text.
        EXPECT_EQ(Text(dlg, c.titleCtl), c.titleShown ? L"Title line!" : L"");
        EXPECT_EQ(Text(dlg, c.messageCtl).substr(0, 9), L"A message");
        EXPECT_EQ(Text(dlg, IDOK), c.ok);
        if (!c.cancel.empty()) {
            EXPECT_EQ(Text(dlg, IDCANCEL), c.cancel);
        }
        EXPECT_TRUE(QFontInfo(title->Widget()->font()).family().startsWith(QStringLiteral("URW Gothic")));

        // Footer and button positions are counted from the client size, so one set of checks fits
        // boxes of every height and width.
        const int w = client.Width(), h = client.Height();
        QImage img = guitest::Shot(modal, "msgbox_" + c.name);
        // Title band: blue, 50 rows.
        EXPECT_EQ(guitest::Pixel(img, 5, 0), QColor(0, 178, 255));
        EXPECT_EQ(guitest::Pixel(img, 5, 49), QColor(0, 178, 255));
        // Row 49 is still blue and row 50 no longer is, which fixes the band's height at exactly
        // 50.
        EXPECT_NE(guitest::Pixel(img, 5, 50), QColor(0, 178, 255));
        // Body: the bottom rows of the body piece (all of it when the band is taller), its dark
        // end meeting the footer.
        const int band = h - 103;
        // The 103 is the title band's 50 rows plus the footer's 53. With a client height of 256
        // the band is 153 rows, so painting starts at row 188 - 153 = 35 of the piece; with 296 it
        // is 193 rows and starts at row 0.
        EXPECT_EQ(guitest::Pixel(img, 5, 50), BodyRow(band < 188 ? 188 - band : 0));
        EXPECT_EQ(guitest::Pixel(img, 5, h - 54), QColor(238, 241, 243));
        // Footer: a line, then its gradient, 53 rows.
        EXPECT_EQ(guitest::Pixel(img, 5, h - 53), QColor(193, 206, 214));
        EXPECT_EQ(guitest::Pixel(img, 5, h - 52), QColor(248, 249, 250));
        EXPECT_EQ(guitest::Pixel(img, 5, h - 1), QColor(221, 226, 231));
        // Icon: its colour, and its white backing replaced by the body.
        const QColor expectedIcon = c.icon.isValid() ? c.icon : guitest::Pixel(img, 5, c.iconProbe.y());
        // The body's colour changes from row to row, so a box without an icon is compared with a
        // pixel of the same row near the left edge.
        EXPECT_EQ(guitest::Pixel(img, c.iconProbe.x(), c.iconProbe.y()), expectedIcon);
        // Just inside the icon's corner the colour must equal the body left of the icon in the
        // same row.
        EXPECT_EQ(guitest::Pixel(img, 37, 67), guitest::Pixel(img, 20, 67));
        EXPECT_NE(guitest::Pixel(img, 37, 67), QColor(255, 255, 255));
        // Buttons: 90 x 27, 13 pixels above the bottom, blue faces.
        CRect ok;
        dlg->GetDlgItem(IDOK)->GetWindowRect(&ok);
        // GetWindowRect gives screen coordinates; they must become client ones before they are
        // compared with w and h.
        dlg->ScreenToClient(&ok);
        EXPECT_EQ(ok.Width(), 90);
        EXPECT_EQ(ok.Height(), 27);
        EXPECT_EQ(ok.bottom, h - 13);
        // A single button is centred: a width of 360 puts it at 135. With two, a block of 190 is
        // centred, room for two buttons of 90 and a gap of 10, and OK starts at 85.
        EXPECT_EQ(ok.left, c.cancel.empty() ? (w - 90) / 2 : (w - 190) / 2);
        EXPECT_EQ(guitest::Pixel(img, ok.left + 8, ok.top + 6), QColor(0, 178, 255));
        // Title line and message statics.
        CRect title_rc, msg;
        title->GetWindowRect(&title_rc);
        dlg->ScreenToClient(&title_rc);
        EXPECT_EQ(title_rc, CRect(110, 66, w, 86));
        dlg->GetDlgItem(static_cast<int>(c.messageCtl))->GetWindowRect(&msg);
        dlg->ScreenToClient(&msg);
        // rfind at position 0 is a starts-with test. The second one is needed because "warnII0"
        // also starts with "warn".
        const bool warnNote = c.name.rfind("warn", 0) == 0 && c.name.rfind("warnII", 0) != 0;
        // With a width of 360 the message ends at 345 in the warn modes and at 360, the client's
        // edge, in the others.
        EXPECT_EQ(msg, CRect(110, 101, 110 + w - (warnNote ? 125 : 110), 101 + (c.name == "error" ? 50 : 80)));
        checked = true;
        QTest::keyClick(modal, Qt::Key_Return);
    });
    EXPECT_EQ(box->DoModal(), IDOK);
    EXPECT_TRUE(checked);
    // The title can still be read after the box has closed, also in the modes that never showed
    // it.
    EXPECT_EQ(box->GetTitle().str(), L"Title line!");
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(AllModes, MessageBoxes, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BoxCase>& i) { return i.param.name; });

// The act is the only input the box gets, so it must be one that ends the modal loop; otherwise
// DoModal would not return.
struct ResultCase {
    std::string name;
    Factory make;
    std::function<void(QWidget*)> act;
    INT_PTR expected;
};

// Nothing checks for null here, so the id must belong to a button the box really has: IDCANCEL is
// clicked only in the two-button box.
QWidget* Button(QWidget* modal, int id) { return CWnd::FromWidget(modal)->GetDlgItem(id)->Widget(); }

// A separate fixture, because a parameterized suite is bound to one parameter type.
class MessageBoxResults : public ::testing::TestWithParam<ResultCase> {
protected:
    void SetUp() override { guitest::EnsureApp(); }
};

// The input is registered before DoModal, which blocks until that input has ended the box.
TEST_P(MessageBoxResults, EndWithTheResultOfTheInput) {
    auto box = GetParam().make();
    guitest::WhenModal(GetParam().act);
    EXPECT_EQ(box->DoModal(), GetParam().expected);
}

// These helpers return the action instead of performing it, since the box does not exist yet when
// the cases are listed. Key and id are captured by value to outlive the call.
auto Key(Qt::Key k) { return [k](QWidget* m) { QTest::keyClick(m, k); }; }
auto Click(int id) { return [id](QWidget* m) { QTest::mouseClick(Button(m, id), Qt::LeftButton); }; }
auto CloseBox() { return [](QWidget* m) { m->close(); }; }

// Escape and the close box give IDCANCEL even where the only button is OK, so callers can't take a
// one-button box to return IDOK every time.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MessageBoxResults,
    ::testing::Values(ResultCase{"ErrorEnter", Make<CWarnDlg>(0), Key(Qt::Key_Return), IDOK},
                      ResultCase{"ErrorEsc", [] { return std::unique_ptr<ovMessageDlg>(new CErrorDlg); }, Key(Qt::Key_Escape), IDCANCEL},
                      ResultCase{"SuccessEsc", Make<CSuccessDlg>(2), Key(Qt::Key_Escape), IDCANCEL},
                      ResultCase{"WarnEsc", Make<CWarnDlg>(1), Key(Qt::Key_Escape), IDCANCEL},
                      ResultCase{"WarnClickOk", Make<CWarnDlg>(0), Click(IDOK), IDOK},
                      ResultCase{"WarnCloseBox", Make<CWarnDlg>(2), CloseBox(), IDCANCEL},
                      ResultCase{"QuestionEnter", Make<CWarnIIDlg>(0), Key(Qt::Key_Return), IDOK},
                      ResultCase{"QuestionEsc", Make<CWarnIIDlg>(0), Key(Qt::Key_Escape), IDCANCEL},
                      ResultCase{"QuestionClickOk", Make<CWarnIIDlg>(1), Click(IDOK), IDOK},
                      ResultCase{"QuestionClickCancel", Make<CWarnIIDlg>(1), Click(IDCANCEL), IDCANCEL},
                      ResultCase{"QuestionCloseBox", Make<CWarnIIDlg>(0), CloseBox(), IDCANCEL}),
    [](const ::testing::TestParamInfo<ResultCase>& i) { return i.param.name; });

// The button texts are set before DoModal, read from the controls while the box is open, and
// compared after it has closed.
TEST(MessageBoxQuestion, ShowsTheCallersButtonTexts) {
    guitest::EnsureApp();
    CWarnIIDlg box(nullptr, 0);
    box.SetOkText(L"Yes");
    box.SetCancelText(L"No");
    std::wstring ok, cancel;
    guitest::WhenModal([&](QWidget* m) {
        ok = CWnd::FromWidget(m)->GetDlgItem(IDOK)->GetWindowText().str();
        cancel = CWnd::FromWidget(m)->GetDlgItem(IDCANCEL)->GetWindowText().str();
        guitest::Shot(m, "msgbox_yes_no");
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_EQ(ok, L"Yes");
    EXPECT_EQ(cancel, L"No");
}

// Return gives IDOK in the untouched question box. Here the focus is moved to Cancel first, and
// the same key must give IDCANCEL.
TEST(MessageBoxQuestion, EnterClicksTheFocusedButton) {
    guitest::EnsureApp();
    CWarnIIDlg box(nullptr, 0);
    guitest::WhenModal([&](QWidget* m) {
        CWnd::FromWidget(m)->GetDlgItem(IDCANCEL)->SetFocus();
        QTest::keyClick(m, Qt::Key_Return);
    });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
}

} // namespace
