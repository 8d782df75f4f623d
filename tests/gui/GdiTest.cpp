// Drawing contexts: nearest-neighbour stretches, transparent blits, window origins, the
// double-buffering DC, and the PNG pieces loaded from the resources.
#include "app/ovMemDC.h"
#include "platform/mfc/WndHost.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"
#include "platform/widgetkit/ResourceImages.h"
#include "tests/gui/GuiSupport.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace {

// A memory DC with its own bitmap of the size, filled with one colour.
struct Surface {
    // Declared before dc because members are destroyed in reverse order: the DC goes first, while
    // the bitmap it draws into still exists.
    CBitmap bitmap;  // outlives the DC it is selected into
    CDC dc;
    Surface(int w, int h, COLORREF fill) {
        // The bitmap is made to match the DC, so the DC comes first; the fill comes after the
        // selection, because only then does drawing land in the bitmap.
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    // Reads the pixel from the bitmap's image instead of through the DC, so a check does not
    // depend on the drawing code under test. The result is a COLORREF and compares directly with
    // RGB().
    COLORREF At(int x, int y) { return FromQColor(QColor(bitmap.Image()->pixel(x, y))); }
};

TEST(Gdi, StretchBltIsNearestNeighbour) {
    Surface src(2, 1, RGB(255, 0, 0));
    src.dc.FillSolidRect(1, 0, 1, 1, RGB(0, 0, 255));
    Surface dst(4, 2, RGB(0, 0, 0));
    ASSERT_TRUE(dst.dc.StretchBlt(0, 0, 4, 2, &src.dc, 0, 0, 2, 1, SRCCOPY));
    // Each source pixel becomes a 2 by 2 block: columns 0 and 1 come from the red pixel, 2 and 3
    // from the blue one. An interpolating stretch would give a purple mix near the middle.
    const COLORREF expected[] = {RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 0, 255)};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(dst.At(x, y), expected[x]) << x << "," << y;
}

TEST(Gdi, TransparentBltLeavesOutExactlyTheKeyColour) {
    Surface src(3, 1, RGB(255, 255, 255));
    // One step of red away from the white key colour. It must be copied, so a comparison with any
    // tolerance fails here.
    src.dc.FillSolidRect(1, 0, 1, 1, RGB(254, 255, 255));
    src.dc.FillSolidRect(2, 0, 1, 1, RGB(10, 20, 30));
    Surface dst(3, 1, RGB(1, 2, 3));
    ASSERT_TRUE(dst.dc.TransparentBlt(0, 0, 3, 1, &src.dc, 0, 0, 3, 1, RGB(255, 255, 255)));
    EXPECT_EQ(dst.At(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(dst.At(1, 0), RGB(254, 255, 255));
    EXPECT_EQ(dst.At(2, 0), RGB(10, 20, 30));
}

TEST(Gdi, MemDcDrawsInTargetCoordinatesAndCopiesOnce) {
    Surface target(20, 20, RGB(0, 0, 0));
    {
        CRect area(5, 5, 15, 15);
        // The DC covers only the area but takes the target's coordinates, so (5, 5) below is the
        // area's corner. The copy to the target happens when mem is destroyed at the end of this
        // block.
        ovMemDC mem(&target.dc, &area);
        mem.FillSolidRect(5, 5, 10, 10, RGB(0, 178, 255));
        mem.FillSolidRect(7, 7, 1, 1, RGB(255, 0, 0));
        EXPECT_EQ(target.At(7, 7), RGB(0, 0, 0));  // nothing reaches the target before the copy
    }
    EXPECT_EQ(target.At(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(target.At(5, 5), RGB(0, 178, 255));
    // The right and bottom edges of the area are exclusive: (14, 14) is the last pixel copied and
    // (15, 15) keeps the target's black.
    EXPECT_EQ(target.At(14, 14), RGB(0, 178, 255));
    EXPECT_EQ(target.At(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(target.At(15, 15), RGB(0, 0, 0));
}

TEST(Gdi, ThePiecesHaveTheirSizesAndColours) {
    guitest::EnsureApp();
    // One probe of one piece. An id is listed several times where its colour changes from row to
    // row, as 3044 does at rows 0, 1 and 52.
    struct Piece {
        UINT id;
        int w, h;
        QPoint probe;
        QColor colour;
    };
    for (const Piece& p : std::vector<Piece>{{3002, 1, 50, {0, 25}, QColor(0, 178, 255)},
                                             {3042, 10, 188, {3, 0}, QColor(255, 255, 255)},
                                             {3042, 10, 188, {9, 187}, QColor(238, 241, 243)},
                                             {3044, 10, 53, {0, 0}, QColor(193, 206, 214)},
                                             {3044, 10, 53, {0, 1}, QColor(248, 249, 250)},
                                             {3044, 10, 53, {0, 52}, QColor(221, 226, 231)},
                                             {3026, 60, 60, {0, 0}, QColor(255, 255, 255)},
                                             {3026, 60, 60, {20, 48}, QColor(240, 131, 0)},
                                             {3027, 60, 60, {14, 30}, QColor(227, 0, 1)},
                                             {3028, 60, 60, {14, 30}, QColor(0, 227, 154)},
                                             {3001, 77, 18, {0, 0}, QColor(0, 0, 0, 0)},
                                             {3029, 91, 28, {45, 14}, QColor(0, 178, 255)},
                                             {3030, 91, 28, {45, 14}, QColor(0, 121, 255)},
                                             {3031, 91, 28, {45, 14}, QColor(102, 209, 255)},
                                             {3032, 91, 28, {45, 14}, QColor(180, 180, 180)},
                                             {3033, 91, 28, {45, 14}, QColor(0, 178, 255)},
                                             {3120, 1016, 661, {500, 10}, QColor(0, 178, 255)},
                                             {3003, 26, 20, {0, 0}, QColor(255, 255, 255)},
                                             {3135, 88, 28, {0, 27}, QColor(255, 255, 255)}}) {
        CGdiPlusBitmapResource r;
        // Ends the test at once on failure, because the size and pixel reads below need a loaded
        // image.
        ASSERT_TRUE(r.Load(p.id, L"PNG")) << p.id;
        EXPECT_EQ(r.GetWidth(), p.w) << p.id;
        EXPECT_EQ(r.GetHeight(), p.h) << p.id;
        // The QColor comparison includes alpha, so the row for 3001 with alpha 0 also checks that
        // transparency survives the loading.
        EXPECT_EQ(r.Image().pixelColor(p.probe), p.colour) << p.id;
    }
    // Every column of the body piece is the same.
    CGdiPlusBitmapResource body;
    body.Load(3042, L"PNG");
    // Compares the first column with the last, 0 with 9, on each of the 188 rows.
    for (int y = 0; y < 188; ++y) EXPECT_EQ(body.Image().pixel(0, y), body.Image().pixel(9, y)) << y;
    CGdiPlusBitmapResource missing;
    // A resource is found by id and type together: 2999 fails under the right type, and 3002,
    // which loads as PNG above, fails as BMP. Neither attempt leaves a bitmap handle behind.
    EXPECT_FALSE(missing.Load(2999, L"PNG"));
    EXPECT_FALSE(missing.Load(3002, L"BMP"));
    EXPECT_EQ(missing.GetHBITMAP(), nullptr);
    HBITMAP bmp = LoadPngBitmap(3023, L"PNG");
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->image.size(), QSize(13, 13));
    // The handle belongs to the caller, who has to delete it. The size check above is an EXPECT,
    // so this line is reached even when it fails.
    DeleteObject(bmp);
    EXPECT_EQ(LoadPngBitmap(1, L"PNG"), nullptr);
    EXPECT_FALSE(DrawIconResource(nullptr, 0, 0, 64, 64, 3043));
}



// ---- the default font and window DCs ----

struct DpiCase {
    int dpi;
    // Only these three members are compared; the zeros that follow them in the case list are
    // filler, and the weight is tested against 700 for both cases.
    TEXTMETRIC expected;  // height, ascent, descent
};

class DefaultFont : public ::testing::TestWithParam<DpiCase> {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        // Set before the test body creates its DC, so the font is measured at the resolution of
        // the case.
        AfxSetDpiOverride(GetParam().dpi);
    }
    // An override of 0 takes the forced resolution away again. This runs even when an ASSERT ends
    // the body early, so the next test does not inherit it.
    void TearDown() override { AfxSetDpiOverride(0); }
};

TEST_P(DefaultFont, HasTheSystemFontsCellHeightScaledWithTheDpi) {
    const DpiCase& c = GetParam();
    Surface mem(10, 10, RGB(255, 255, 255));  // no font selected: the default one
    TEXTMETRIC tm;
    ASSERT_TRUE(mem.dc.GetTextMetrics(&tm));
    // At 96 dpi the cell is 13 + 3 = 16. At 144 dpi it is 19 + 5 = 24: one and a half times the
    // height, although ascent and descent alone would scale to 19.5 and 4.5.
    EXPECT_EQ(tm.tmHeight, c.expected.tmHeight);
    EXPECT_EQ(tm.tmAscent, c.expected.tmAscent);
    EXPECT_EQ(tm.tmDescent, c.expected.tmDescent);
    EXPECT_EQ(tm.tmWeight, 700);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_EQ(mem.dc.GetTextExtent(L"Copyright").cy, c.expected.tmHeight);
    EXPECT_EQ(mem.dc.GetDeviceCaps(LOGPIXELSY), c.dpi);
    EXPECT_TRUE(QFontInfo(CDC::DefaultFont()).family().startsWith(QStringLiteral("DejaVu Sans")));

    CFont chosen;  // a selected font measures in its own size
    // A negative height asks for the character height without internal leading, so the cell is at
    // least 30 and exceeds the default font's 16 or 24.
    chosen.CreateTextFont(-30, 0, 0, L"DejaVu Sans");
    mem.dc.SelectObject(&chosen);
    EXPECT_GT(mem.dc.GetTextExtent(L"Copyright").cy, c.expected.tmHeight);
}

INSTANTIATE_TEST_SUITE_P(Dpi, DefaultFont,
                         ::testing::Values(DpiCase{96, {16, 13, 3, 0, 0, 0, 0, 0}}, DpiCase{144, {24, 19, 5, 0, 0, 0, 0, 0}}),
                         [](const ::testing::TestParamInfo<DpiCase>& i) { return std::to_string(i.param.dpi); });

// A window that paints itself red, with a blue child.
class RedWnd : public CWnd {
public:
    RedWnd() {
        AttachWidget(new WndHost<QWidget>, nullptr, 0, 0);
        m_pWidget->resize(40, 30);
        auto* child = new QWidget(m_pWidget);
        // The blue child covers the top left 10 by 10 pixels, so the later read at (5, 5) tells
        // the window's own painting from its child's.
        child->setGeometry(0, 0, 10, 10);
        child->setAutoFillBackground(true);
        child->setPalette(QPalette(Qt::blue));
    }
    BOOL OnEraseBkgnd(CDC* dc) {
        dc->FillSolidRect(0, 0, 40, 30, RGB(255, 0, 0));
        // TRUE reports the background as erased, so no default erasing follows.
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

// The handler is reached through this map; without the entry the window would not paint itself
// red.
BEGIN_MESSAGE_MAP(RedWnd, CWnd)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST(Gdi, AWindowDcMeasuresInTheDefaultFontAndReadsTheWindowsOwnPixels) {
    guitest::EnsureApp();
    AfxSetDpiOverride(96);
    RedWnd wnd;
    CFont big;
    // Far taller than the default font, so a DC that took over the window's font could not measure
    // 16 below.
    big.CreateTextFont(-40, 0, 0, L"DejaVu Sans");
    wnd.SetFont(&big);
    wnd.Widget()->show();
    CDC* dc = wnd.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(wnd.GetDC(), dc);
    EXPECT_EQ(dc->GetTextExtent(L"Copyright").cy, 16);  // not the window's font

    Surface copy(40, 30, RGB(0, 0, 0));
    ASSERT_TRUE(copy.dc.BitBlt(0, 0, 40, 30, dc, 0, 0, SRCCOPY));
    EXPECT_EQ(copy.At(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(copy.At(5, 5), RGB(255, 0, 0));  // the child is not the window's own painting
    EXPECT_EQ(wnd.ReleaseDC(dc), 1);
    // GetDC was called twice and gave the same DC, yet one release gives it back: the calls are
    // not counted, and a second release reports 0.
    EXPECT_EQ(wnd.ReleaseDC(dc), 0);
    AfxSetDpiOverride(0);
}

} // namespace
