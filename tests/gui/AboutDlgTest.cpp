// The About dialog at four screen DPIs, and its link line: the parts drawn, the link rectangle,
// the pointer, the click and the visited colour.
#include "app/CAboutDlg.h"
#include "app/CLangHelper.h"
#include "platform/mfc/AfxUi.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/PageRecorder.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks the About dialog through the texts, rectangles and pixels of its controls. The layout
// arithmetic and the build date forms need no window; the other tests run inside DoModal, which
// blocks, so each first gives guitest::WhenModal a callback that inspects the open dialog and then
// presses a key to close it. The key decides what DoModal returns: Return gives IDOK, Escape gives
// IDCANCEL. AboutAtDpi repeats the layout checks at four DPIs, LinkLine the link checks for four
// patterns of quotes.
std::wstring Text(CWnd* dlg, int id) {
    CWnd* c = dlg->GetDlgItem(id);
    return c ? c->GetWindowText().str() : L"<missing>";
}

// Goes through screen coordinates, because GetWindowRect gives those and the expected rectangles
// are in the dialog's client area. The control must exist; unlike Text, there is no fallback for a
// missing id.
CRect ClientRectOf(CWnd* dlg, int id) {
    CRect r;
    dlg->GetDlgItem(id)->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    return r;
}

// The rows sit on both edges of the range: height 229 gives 229 - 105 - 53 = 71 and 158 gives 0,
// both used as they are, while 157 gives -1 and falls back to 71. Height 296 gives 138, too far
// down, so 71 again.
TEST(AboutRows, FirstRowTopKeepsRowsAtTheIconUnlessTheyFitAbove) {
    struct Row {
        int height, h, top;
    };
    // y0 = height - 5h - 53: rows start there only from 0 to 71.
    for (const Row& r : std::vector<Row>{{296, 21, 71}, {229, 21, 71}, {228, 21, 70}, {158, 21, 0}, {157, 21, 71}, {100, 40, 71}})
        EXPECT_EQ(CAboutDlg::FirstRowTop(r.height, r.h), r.top) << r.height << " " << r.h;
    // At 96 and 100 DPI the line is the font height plus 5, so 16 becomes 21; at 120, 144 and 192
    // it is the font height alone.
    EXPECT_EQ(CAboutDlg::LineHeight(16, 96), 21);
    EXPECT_EQ(CAboutDlg::LineHeight(16, 100), 21);
    for (int dpi : {120, 144, 192}) EXPECT_EQ(CAboutDlg::LineHeight(20, dpi), 20);
}

// A: upper-case letter, a: lower-case letter, 0: digit, d: digit or blank; others stand as they are.
bool HasShape(const std::wstring& s, const std::wstring& shape) {
    // Equal lengths are required first, so the loop can index both strings with one counter and a
    // longer text with a matching start still fails.
    if (s.size() != shape.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const wchar_t c = s[i], k = shape[i];
        const bool digit = c >= L'0' && c <= L'9';
        // The four placeholder letters cannot stand for themselves in a shape. In "Aaa d0 0000"
        // the d takes the second blank of "Sep  3 2023", and the blanks of the shape match only
        // blanks.
        const bool ok = k == L'A' ? (c >= L'A' && c <= L'Z') : k == L'a' ? (c >= L'a' && c <= L'z') : k == L'0' ? digit
                      : k == L'd' ? digit || c == L' ' : c == k;
        if (!ok) return false;
    }
    return true;
}

TEST(AboutBuild, DateAndTimeHaveTheBuildsForms) {
    // A one-digit day keeps the blank the build puts before it ("Sep  3 2023").
    EXPECT_TRUE(HasShape(CAboutDlg::BuildDate(), L"Aaa d0 0000")) << text::ToUtf8(CAboutDlg::BuildDate());
    EXPECT_TRUE(HasShape(CAboutDlg::BuildTime(), L"00:00:00")) << text::ToUtf8(CAboutDlg::BuildTime());
}

class AboutAtDpi : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        AfxSetDpiOverride(GetParam());
    }
    // Sets the override back to 0 after each case, so its DPI does not carry over into tests that
    // run later in the same process.
    void TearDown() override { AfxSetDpiOverride(0); }
};

TEST_P(AboutAtDpi, PlacesItsSixLinesByTheDefaultFontOfADc) {
    const int dpi = GetParam();
    CAboutDlg about;
    // Set at the end of the callback and checked after DoModal, so the test fails if the callback
    // never ran and its expectations were skipped.
    bool checked = false;
    guitest::WhenModal([&](QWidget* modal) {
        CWnd* dlg = CWnd::FromWidget(modal);
        CRect outer, client;
        dlg->GetWindowRect(&outer);
        dlg->GetClientRect(&client);
        EXPECT_EQ(outer.Width(), 485);
        EXPECT_EQ(outer.Height(), 296);
        EXPECT_EQ(dlg->GetWindowText().str(), L"About TUL Utility");
        const int cy = QFontMetrics(CDC::DefaultFont()).height();
        // Adding 48 before dividing by 96 rounds to the nearest pixel: 16 at 96 DPI, 24 at 144.
        // The font may come out up to two pixels smaller, since its real height depends on the
        // font found, but never taller.
        EXPECT_LE(cy, (16 * dpi + 48) / 96);
        EXPECT_GE(cy, (16 * dpi + 48) / 96 - 2);
        // Works out the row height and the first row's top from the measured font by the same
        // rules AboutRows checks on plain numbers, so the expected rectangles follow whatever font
        // is installed.
        const int h = dpi == 120 || dpi == 144 || dpi == 192 ? cy : cy + 5;
        const int y0 = client.Height() - 5 * h - 53;
        const int y = y0 >= 0 && y0 <= 71 ? y0 : 71;
        const int ids[] = {4030, 4031, 4032, 4033, 4034, 4035};
        // The rows touch without gaps: each one's bottom is the next one's top, and all share the
        // left edge 120 and the right edge 470.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(ClientRectOf(dlg, ids[i]), CRect(120, y + i * h, 470, y + (i + 1) * h)) << ids[i];
        EXPECT_EQ(Text(dlg, 4030), L"Orvex Tullan");
        EXPECT_EQ(Text(dlg, 4031), L"Copyright (C) Orvex Networks.");
        EXPECT_EQ(Text(dlg, 4032), L"All rights reserved.");
        EXPECT_EQ(Text(dlg, 4033), FormatW(L"Utility version : %d.%d.%d", TUL_VERSION_MAJOR, TUL_VERSION_MINOR, TUL_VERSION_PATCH));
        EXPECT_EQ(Text(dlg, 4034), L"Released : " + CAboutDlg::BuildDate() + L" " + CAboutDlg::BuildTime());
        EXPECT_EQ(Text(dlg, 4035), L"Supported model and firmware version");
        const CRect ok = ClientRectOf(dlg, IDOK);
        EXPECT_EQ(ok, CRect((client.Width() - 90) / 2, client.Height() - 40, (client.Width() - 90) / 2 + 90, client.Height() - 13));
        QImage img = guitest::Shot(modal, "about_" + std::to_string(dpi));
        // The program icon at (25, 71), 64 x 64, beside the rows.
        EXPECT_NE(guitest::Pixel(img, 25 + 32, 71 + 32), guitest::Pixel(img, 5, 71 + 32));
        checked = true;
        QTest::keyClick(modal, Qt::Key_Return);
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Dpi, AboutAtDpi, ::testing::Values(96, 120, 144, 192));

// One text for the link line and the three parts it must split into. The name also becomes the
// test name and part of the screenshot names, so it must be unique and use only characters
// GoogleTest accepts there.
struct LinkCase {
    std::string name;
    std::wstring text;
    std::wstring before, link, after;
};

class LinkLine : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override { guitest::EnsureApp(); }
    // A failed open shows nothing either.
    guitest::PageRecorder m_pages{"DownloadPage=https://downloads.test.invalid/tul", false};
};

// Columns of the line that hold a pixel of the colour.
std::vector<int> ColumnsOf(const QImage& line, const QColor& colour) {
    // Only exact colour matches count, so blended edge pixels of smoothed text are left out. Each
    // column is added once, from left to right, which makes front() and back() the outermost
    // columns of that colour.
    std::vector<int> cols;
    for (int x = 0; x < line.width(); ++x)
        for (int y = 0; y < line.height(); ++y)
            if (QColor(line.pixel(x, y)) == colour) {
                cols.push_back(x);
                break;
            }
    return cols;
}

TEST_P(LinkLine, DrawsItsPartsAndOpensThePageOnEveryClick) {
    const LinkCase& c = GetParam();
    const ovFwInfo::Parts parts = ovFwInfo::SplitLinkText(c.text);
    EXPECT_EQ(parts.before, c.before);
    EXPECT_EQ(parts.link, c.link);
    EXPECT_EQ(parts.after, c.after);

    // The callback captures the case and the page recorder by reference, which is fine because
    // DoModal returns only after the dialog has closed.
    CAboutDlg about;
    guitest::WhenModal([&](QWidget* modal) {
        CWnd* dlg = CWnd::FromWidget(modal);
        auto* line = dynamic_cast<ovFwInfo*>(dlg->GetDlgItem(4035));
        ASSERT_NE(line, nullptr);
        line->SetLinkText(c.text);
        QWidget* w = line->Widget();
        QImage shot = guitest::Shot(w, "about_link_" + c.name);
        const CRect rc = line->LinkRect();
        // Only the case "one" has no link: its single quote is dropped and the rest becomes plain
        // text. With four quotes the first and the last bound the link, and without quotes the
        // whole text is the link.
        EXPECT_EQ(rc.IsRectEmpty(), c.link.empty());
        const std::vector<int> linkCols = ColumnsOf(shot, QColor(17, 34, 204));
        const std::vector<int> plainCols = ColumnsOf(shot, QColor(60, 60, 60));
        EXPECT_EQ(linkCols.empty(), c.link.empty());
        EXPECT_EQ(plainCols.empty(), c.before.empty() && c.after.empty());
        // front() and back() need at least one column, so the case without a link skips this. On
        // the right the glyphs may pass the rectangle by up to two pixels.
        if (!linkCols.empty()) {
            EXPECT_GE(linkCols.front(), rc.left);
            EXPECT_LT(linkCols.back(), rc.right + 2);
        }
        // Plain text must keep out of the link rectangle, except that it may touch its last
        // column.
        for (int x : plainCols) EXPECT_TRUE(x < rc.left || x >= rc.right - 1) << x;

        // The pointer: the hand only over the painted link.
        const QPoint overLink(rc.left + rc.Width() / 2, w->height() / 2), pastText(w->width() - 3, w->height() / 2);
        QTest::mouseMove(w, overLink);
        // Without a link the cursor stays an arrow although the line still counts as hovered.
        EXPECT_EQ(w->cursor().shape(), c.link.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        EXPECT_TRUE(line->IsHover());
        QTest::mouseMove(w, pastText);
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
        // With a link, hovering ends once the pointer leaves it; without one, the line stays
        // hovered at its right end too.
        EXPECT_EQ(line->IsHover() != FALSE, c.link.empty());

        // A click anywhere opens the page, again on a second click; the colours turn visited.
        QTest::mouseClick(w, Qt::LeftButton, {}, pastText);
        // Comparing the whole list shows that one click opened exactly one page, the one set in
        // m_pages, even though the click was outside the link.
        EXPECT_EQ(m_pages.opened, std::vector<std::wstring>{L"https://downloads.test.invalid/tul"});
        EXPECT_EQ(line->NormalColour(), ovFwInfo::kVisited);
        EXPECT_EQ(line->HoverColour(), ovFwInfo::kVisited);
        QTest::mouseClick(w, Qt::LeftButton, {}, overLink);
        EXPECT_EQ(m_pages.opened.size(), 2u);
        QImage visited = guitest::Shot(w, "about_link_" + c.name + "_visited");
        // Once visited, the link is painted in the visited colour and no pixel of the unvisited
        // colour is left, even with the pointer over it.
        EXPECT_EQ(ColumnsOf(visited, QColor(182, 67, 204)).empty(), c.link.empty());
        EXPECT_TRUE(ColumnsOf(visited, QColor(17, 34, 204)).empty());
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(about.DoModal(), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(
    Quotes, LinkLine,
    ::testing::Values(LinkCase{"none", L"Supported model and firmware version", L"", L"Supported model and firmware version", L""},
                      LinkCase{"one", L"See \"the list", L"See ", L"", L"the list"},
                      LinkCase{"two", L"See \"the list\" here", L"See ", L"the list", L" here"},
                      LinkCase{"four", L"A \"b\" c \"d\" e", L"A ", L"b\" c \"d", L" e"}),
    [](const ::testing::TestParamInfo<LinkCase>& i) { return i.param.name; });

} // namespace
