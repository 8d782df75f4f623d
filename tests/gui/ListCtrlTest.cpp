// The widget list: column masks, positions and sub-items, header drag and its veto, header
// clicks, the tick column, owner drawing and sorting with any comparison.
#include "platform/widgetkit/ResourceImages.h"
#include "platform/widgetkit/ovListCtrl.h"
#include "res/DialogTemplate.h"
#include "tests/gui/GuiSupport.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for a concrete list: it records the sort and tick requests that ovListCtrl makes and
// can refuse a header drop. The recorded calls let the tests check what a click asked for without
// really sorting rows.
class TestList : public ovListCtrl {
public:
    LRESULT veto = 0;
    bool askVeto = false;
    std::vector<std::pair<int, BOOL>> sorts;
    std::vector<std::pair<int, BOOL>> ticks;
    // The request is stored and no row moves. The sort column and direction must be set before
    // UpdateSortArrow, since the click test later reads the arrow back from the header item's
    // format.
    void Sort(int subItem, BOOL ascending) override {
        sorts.emplace_back(subItem, ascending);
        m_header.SetSortRow(subItem);
        m_header.SetSortASC(ascending);
        m_header.UpdateSortArrow();
    }
    // Image 1 in sub-item 0 is the ticked state and 0 the unticked one, the same numbering as the
    // header's tick image.
    void SetRowCheck(int row, BOOL tick) override {
        ticks.emplace_back(row, tick);
        SetItemImage(row, 0, tick ? 1 : 0);
    }
    // A non-zero result refuses the drop and leaves the base handler uncalled, so the column
    // positions stay as they were. With veto at 0 the drop goes on to OnHeaderEndDrag even while
    // askVeto is set.
    LRESULT OnEndDrag(WPARAM wParam, LPARAM lParam) {
        if (askVeto && veto) return veto;
        return OnHeaderEndDrag(wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

// OnEndDrag is not an override, so this entry is what routes the drop message to it.
BEGIN_MESSAGE_MAP(TestList, ovListCtrl)
    ON_MESSAGE(WM_HEADER_END_DRAG, &TestList::OnEndDrag)
END_MESSAGE_MAP()

const res::DlgItem kListItem{4027, res::DlgKind::ListView, 0, 0, 360, 120, L"", LVS_REPORT | LVS_SHOWSELALWAYS | WS_VISIBLE};
const wchar_t* kTitles[] = {L"", L"Type", L"Model", L"Firmware Version", L"MAC Address"};
// One bit for each column, parallel to kTitles. A mask stays with its column when the column
// moves, while a position does not.
const DWORD kMasks[] = {0x1, 0x2, 0x4, 0x8, 0x10};

class ListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs an application object before the first QWidget is constructed.
        guitest::EnsureApp();
        m_parent.AttachWidget(new QWidget, nullptr, 0, 0);
        m_parent.Widget()->resize(640, 260);
        ASSERT_TRUE(m_list.CreateControl(kListItem, &m_parent));
        m_list.SetExtendedStyle(m_list.GetExtendedStyle());
        m_list.SetItemHeight(34);
        // The widths put column 0 at x 0 to 30, column 1 at 30 to 140 and column 2 from 140. The
        // hit tests below rely on these edges.
        for (int p = 0; p < 5; ++p) {
            m_list.InsertColumn(p, kTitles[p], LVCFMT_LEFT, p == 0 ? 30 : 110);
            m_list.FixedHdWidth(p, p == 0 ? 30 : 110, kMasks[p]);
        }
        m_list.SetGridLines(FALSE);
        m_list.SetDragDrop(TRUE);
        m_header.Create(13, 13, ILC_COLORDDB | ILC_MASK, 0, 5);
        for (UINT id : {3022u, 3023u, 3024u, 3122u, 3123u}) {
            HBITMAP bmp = LoadPngBitmap(id, L"PNG");
            m_header.Add(bmp, RGB(255, 255, 255));
            DeleteObject(bmp);
        }
        m_list.SetHeaderImageList(&m_header);
        // The tick title starts unticked, so the first click on it ticks.
        m_list.SetHeaderImage(0, 0);
    }
    QHeaderView* View() { return qobject_cast<QHeaderView*>(m_list.GetHeaderCtrl()->Widget()); }

    CWnd m_parent;
    TestList m_list;
    CImageList m_header;
};

TEST_F(ListFixture, ColumnsAreFoundByMaskPositionAndSubItem) {
    // Before any drag, position and sub-item are the same number, so the four lookups agree.
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(m_list.FindColFrmMask(kMasks[p]), p);
        EXPECT_EQ(m_list.FindMaskFrmCol(p), kMasks[p]);
        EXPECT_EQ(m_list.FindRowFrmCol(p), p);
        EXPECT_EQ(m_list.FindColFrmRow(p), p);
    }
    // An unknown mask or sub-item gives -1, but an unknown position gives mask 0, which no column
    // uses.
    EXPECT_EQ(m_list.FindColFrmMask(0x1000), -1);
    EXPECT_EQ(m_list.FindColFrmRow(9), -1);
    EXPECT_EQ(m_list.FindMaskFrmCol(9), 0u);
    // Model dragged to the far right, then the last column dragged back to position 2.
    m_list.ShiftLCol(2, 4);
    // The masks now read 1, 2, 8, 10, 4 (hex) from left to right. Sub-item 2 sits at position 4,
    // and position 2 holds sub-item 3 with mask 8.
    EXPECT_EQ(m_list.FindColFrmMask(0x4), 4);
    EXPECT_EQ(m_list.FindMaskFrmCol(2), 0x8u);
    EXPECT_EQ(m_list.FindColFrmRow(2), 4);
    EXPECT_EQ(m_list.FindRowFrmCol(4), 2);
    m_list.ShiftRCol(2, 4);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(m_list.FindMaskFrmCol(p), kMasks[p]);
}

TEST_F(ListFixture, ADroppedHeaderMovesUnlessTheListRefuses) {
    m_list.askVeto = true;
    m_list.veto = 1;
    // moveSection moves the header first and the list is asked afterwards, so a refusal has to put
    // the section back. Both the header's order and the list's own masks are checked.
    View()->moveSection(3, 2);
    EXPECT_EQ(m_list.ColumnAtVisual(2), 2);
    EXPECT_EQ(m_list.ColumnAtVisual(3), 3);
    EXPECT_EQ(m_list.FindColFrmMask(0x8), 3);
    m_list.veto = 0;
    // Sub-item 2 goes from position 2 to the far right, giving the order 0, 1, 3, 4, 2.
    View()->moveSection(2, 4);
    EXPECT_EQ(m_list.ColumnAtVisual(4), 2);
    EXPECT_EQ(m_list.FindColFrmMask(0x4), 4);
    EXPECT_EQ(m_list.FindColFrmRow(2), 4);
}

TEST_F(ListFixture, AColumnTitleClickSortsAndTheTickTitleTicksAll) {
    for (int r = 0; r < 3; ++r) {
        m_list.InsertItem(r, L"");
        m_list.SetItemText(r, 2, r == 1 ? L"OAP-300" : L"OS-100");
    }
    // A first click sorts ascending, a second on the same title reverses it, and another title
    // starts ascending again.
    emit View()->sectionClicked(2);
    emit View()->sectionClicked(2);
    emit View()->sectionClicked(3);
    EXPECT_EQ(m_list.sorts, (std::vector<std::pair<int, BOOL>>{{2, TRUE}, {2, FALSE}, {3, TRUE}}));
    HDITEMW item;
    item.mask = HDI_FORMAT;
    m_list.GetHeaderCtrl()->GetItem(3, &item);
    EXPECT_TRUE(item.fmt & HDF_SORTUP);
    m_list.GetHeaderCtrl()->GetItem(2, &item);
    EXPECT_FALSE(item.fmt & (HDF_SORTUP | HDF_SORTDOWN));
    // The tick title calls SetRowCheck once for each of the three rows, selects them and switches
    // its own image; the next click undoes the selection.
    emit View()->sectionClicked(0);
    EXPECT_EQ(m_list.GetHeaderImage(0), 1);
    EXPECT_EQ(m_list.GetSelectedCount(), 3u);
    EXPECT_EQ(m_list.ticks.size(), 3u);
    emit View()->sectionClicked(0);
    EXPECT_EQ(m_list.GetHeaderImage(0), 0);
    EXPECT_EQ(m_list.GetSelectedCount(), 0u);
}

// Claims a > b and b > a at once, which is no valid ordering. std::sort has undefined behaviour
// with such a comparison, so SortItems must cope with it.
int AlwaysOne(LPARAM, LPARAM, LPARAM) { return 1; }
int Descending(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }

TEST_F(ListFixture, SortingWithAnyComparisonGivesAPermutation) {
    for (int r = 0; r < 40; ++r) {
        m_list.InsertItem(r, L"");
        m_list.SetItemData(r, r);
    }
    EXPECT_TRUE(m_list.SortItems(&AlwaysOne, 0));
    // The order after AlwaysOne is not fixed, so the data is sorted before comparing: 0 to 39 must
    // each appear once, none lost or doubled.
    std::vector<LPARAM> data;
    for (int r = 0; r < 40; ++r) data.push_back(m_list.GetItemData(r));
    std::sort(data.begin(), data.end());
    for (int r = 0; r < 40; ++r) EXPECT_EQ(data[static_cast<size_t>(r)], r);
    EXPECT_TRUE(m_list.SortItems(&Descending, 0));
    for (int r = 0; r < 40; ++r) EXPECT_EQ(m_list.GetItemData(r), 39 - r);
}

TEST_F(ListFixture, RowsAreHitAndDrawnBelowTheHeader) {
    for (int r = 0; r < 3; ++r) {
        m_list.InsertItem(r, L"");
        m_list.SetItemText(r, 2, L"OAP-300");
        m_list.SetItemText(r, 4, L"00-1A-2B-3C-4D-5E");
    }
    m_parent.ShowWindow(SW_SHOW);
    const int top = m_list.GetHeaderHeight();
    EXPECT_GT(top, 0);
    EXPECT_EQ(m_list.HitTest(CPoint(40, top + 1)), 0);
    // These coordinates include the header. Row r begins at top + 34 * r, so three rows end at top
    // + 102 and the next pixels hit nothing.
    EXPECT_EQ(m_list.HitTest(CPoint(40, top + 34 + 1)), 1);
    EXPECT_EQ(m_list.HitTest(CPoint(40, top + 3 * 34 + 1)), -1);
    LVHITTESTINFO info;
    // x = 145 lies 5 pixels into column 2, and top + 40 lies 6 pixels into row 1.
    info.pt = CPoint(30 + 110 + 5, top + 40);
    EXPECT_EQ(m_list.SubItemHitTest(&info), 1);
    EXPECT_EQ(info.iSubItem, 2);
    CRect cell;
    ASSERT_TRUE(m_list.GetSubItemRect(1, 2, LVIR_LABEL, cell));
    EXPECT_EQ(cell.left, 140 + 1);
    EXPECT_EQ(cell.Height(), 34);
    // The viewport starts below the header, so y = 44 is already in row 1 and the header height is
    // not added.
    QTest::mouseClick(static_cast<QAbstractScrollArea*>(m_list.Widget())->viewport(), Qt::LeftButton, {}, QPoint(60, 34 + 10));
    EXPECT_TRUE(m_list.GetItemState(1, LVIS_SELECTED));
    EXPECT_FALSE(m_list.GetItemState(0, LVIS_SELECTED));
    guitest::Shot(m_parent.Widget(), "list_rows");
}

} // namespace
