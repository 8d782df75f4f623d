// The main window's geometry: the minimum kept from every edge and corner, the client size a
// WM_SIZE lays out for, and where the controls go at the minimum and beyond it.
#include "mainwnd/MainLayout.h"

#include "platform/mfc/WinStyles.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const CRect& r, std::ostream* os) { *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")"; }

namespace {

using namespace mainlayout;

// A frame of 8 pixels at each side and a 30-pixel caption: 16 wider, 46 higher than the client.
const CSize kFrame(16, 46);

TEST(MainLayout, TheMinimumIsKeptFromEveryEdgeAndCorner) {
    struct Case {
        const char* name;
        UINT edge;
        CRect expected;  // from the too small drag rectangle (100, 50)-(600, 400)
    };
    const Case cases[] = {
        {"left", WMSZ_LEFT, CRect(600 - 1104, 50, 600, 400)},
        {"right", WMSZ_RIGHT, CRect(100, 50, 1204, 400)},
        {"top", WMSZ_TOP, CRect(100, 400 - 741, 600, 400)},
        {"bottom", WMSZ_BOTTOM, CRect(100, 50, 600, 791)},
        {"top-left", WMSZ_TOPLEFT, CRect(600 - 1104, 400 - 741, 600, 400)},
        {"top-right", WMSZ_TOPRIGHT, CRect(100, 400 - 741, 1204, 400)},
        {"bottom-left", WMSZ_BOTTOMLEFT, CRect(600 - 1104, 50, 600, 791)},
        {"bottom-right", WMSZ_BOTTOMRIGHT, CRect(100, 50, 1204, 791)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRect rect(100, 50, 600, 400);
        KeepMinimumSize(c.edge, rect, kFrame);
        EXPECT_EQ(rect, c.expected);
        // The rectangle kept gives exactly the minimum client area in the direction dragged.
        KeepMinimumSize(c.edge, rect, kFrame);
        EXPECT_EQ(rect, c.expected);
    }
}

TEST(MainLayout, LargeEnoughRectanglesStayAsDragged) {
    for (UINT edge = WMSZ_LEFT; edge <= WMSZ_BOTTOMRIGHT; ++edge) {
        for (const CRect& dragged : {CRect(0, 0, 1088 + 16, 695 + 46), CRect(-20, 7, 1500, 990)}) {
            CRect rect = dragged;
            KeepMinimumSize(edge, rect, kFrame);
            EXPECT_EQ(rect, dragged) << edge;
        }
    }
}

TEST(MainLayout, OnlyTheTooSmallDirectionChanges) {
    CRect narrow(0, 0, 900, 900);
    KeepMinimumSize(WMSZ_BOTTOMRIGHT, narrow, kFrame);
    EXPECT_EQ(narrow, CRect(0, 0, 1104, 900));
    CRect low(0, 0, 1500, 600);
    KeepMinimumSize(WMSZ_TOPLEFT, low, kFrame);
    EXPECT_EQ(low, CRect(0, 600 - 741, 1500, 600));
}

TEST(MainLayout, ASmallerSizeLaysOutForTheMinimum) {
    EXPECT_EQ(ClientRect(0, 0), CRect(0, 0, 1088, 695));
    EXPECT_EQ(ClientRect(800, 600), CRect(0, 0, 1088, 695));
    EXPECT_EQ(ClientRect(1088, 696), CRect(0, 0, 1088, 696));
    EXPECT_EQ(ClientRect(1300, 500), CRect(0, 0, 1300, 695));
}

TEST(MainLayout, ControlsAtTheMinimumAndBeyond) {
    const CRect minimum = ClientRect(0, 0), larger = ClientRect(1288, 795);
    EXPECT_EQ(ListRect(minimum, 96), CRect(168, 139, 1072, 662));
    EXPECT_EQ(ListRect(minimum, 144), CRect(168, 139, 1072, 650));
    EXPECT_EQ(ListRect(minimum, 192), CRect(168, 139, 1072, 650));
    EXPECT_EQ(ListRect(minimum, 120), CRect(168, 139, 1072, 662));
    // Every extra pixel goes to the list.
    EXPECT_EQ(ListRect(larger, 96), CRect(168, 139, 1272, 762));
    EXPECT_EQ(ListRect(larger, 144), CRect(168, 139, 1272, 750));

    EXPECT_EQ(ToolButtonRect(0), CRect(158, 69, 229, 129));
    EXPECT_EQ(ToolButtonRect(12), CRect(1010, 69, 1081, 129));
    EXPECT_EQ(AboutRect(minimum), CRect(1044, 11, 1074, 41));
    EXPECT_EQ(ExportRect(minimum), CRect(1000, 11, 1030, 41));
    EXPECT_EQ(SeparatorPos(minimum, 1), CPoint(985, 11));
    EXPECT_EQ(SearchButtonRect(minimum, 1), CRect(931, 11, 971, 41));
    EXPECT_EQ(SearchEditRect(minimum, 1), CRect(671, 11, 931, 41));
    EXPECT_EQ(StatusLineRect(minimum), CRect(808, 668, 1088, 688));
    // The top-right controls follow the right edge, the status line the bottom-right corner.
    EXPECT_EQ(AboutRect(larger), CRect(1244, 11, 1274, 41));
    EXPECT_EQ(SearchEditRect(larger, 1), CRect(871, 11, 1131, 41));
    EXPECT_EQ(StatusLineRect(larger), CRect(1008, 768, 1288, 788));
    EXPECT_EQ(ToolButtonRect(12), CRect(1010, 69, 1081, 129));
}

} // namespace
