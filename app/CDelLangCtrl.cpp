/*
 * Draws and sorts the rows of a language list and keeps their tick images in step with the
 * selection. Each row's item data is a position in the active CLangHelper, from which sorting
 * looks up the names. A click first changes the selection, then OnLButtonDown copies the selection
 * of every row into its tick image through SetRowCheck, so the image in column 0 is the state that
 * other code reads.
 */
#include "app/CDelLangCtrl.h"

#include "app/CLangHelper.h"
#include "app/ListCtrlCreate.h"
#include "platform/mfc/AfxUi.h"

BEGIN_MESSAGE_MAP(CDelLangCtrl, ovListCtrl)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kSelected = 0xDCDCDC;
constexpr COLORREF kOddRow = 0xEDEDED;
constexpr COLORREF kEvenRow = 0xFBFBFB;
constexpr COLORREF kText = 0x3C3C3C;
constexpr size_t kCellText = 259;

// Element 0 of a language is its section name and element 1 its first text, shown as the display
// name. The result is empty without an active helper, for a position no longer in its list, or
// when there is no element 1.
std::wstring DisplayName(LPARAM pos) {
    CLangHelper* lang = CLangHelper::Active();
    const CStringList* texts = lang ? lang->GetAt(reinterpret_cast<POSITION>(pos)) : nullptr;
    return texts && texts->GetCount() > 1 ? texts->ElementAt(1).str() : std::wstring();
}

} // namespace

int CDelLangCtrl::OnCreate(LPCREATESTRUCT) { return ListCtrlOnCreate(*this); }

void CDelLangCtrl::DrawItem(LPDRAWITEMSTRUCT draw) {
    if (!draw || !draw->hDC) return;
    CDC* dc = draw->hDC;
    const int row = static_cast<int>(draw->itemID);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    // Selection takes precedence over the stripes; row 0 counts as even.
    dc->FillSolidRect(draw->rcItem, (draw->itemState & ODS_SELECTED) ? kSelected : row % 2 ? kOddRow : kEvenRow);
    dc->SetTextColor(kText);
    CImageList* images = GetHeaderImageList();
    int x = draw->rcItem.left;
    for (int col = 0; col < GetColumnCount(); ++col) {
        const int width = GetColumnWidth(col);
        CRect cell(x, draw->rcItem.top, x + width, draw->rcItem.bottom);
        if (col == 0) {
            if (images) {
                const CSize s = images->GetImageSize();
                images->Draw(dc, GetItemImage(row, 0),
                             CPoint(cell.left + (width - s.cx) / 2, cell.top + (cell.Height() - s.cy) / 2), ILD_TRANSPARENT);
            }
        } else {
            // Cuts the text at 259 characters before drawing; the ellipsis flag then handles what
            // is too wide for the cell.
            std::wstring text = GetItemText(row, col).str().substr(0, kCellText);
            cell.left += 5;
            dc->DrawText(text, &cell, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        x += width;
    }
    dc->SetBkMode(oldMode);
}

void CDelLangCtrl::Sort(int subItem, BOOL ascending) {
    if (subItem < 0 || subItem >= GetColumnCount() || !IsSortable()) return;
    // The header must hold the column and direction before SortItems runs, since CompareLanguages
    // reads both from it.
    m_header.SetSortRow(subItem);
    m_header.SetSortASC(ascending);
    m_header.UpdateSortArrow();
    SortItems(&CDelLangCtrl::CompareLanguages, reinterpret_cast<LPARAM>(this));
}

int CDelLangCtrl::CompareLanguages(LPARAM first, LPARAM second, LPARAM list) {
    auto* self = reinterpret_cast<CDelLangCtrl*>(list);
    switch (self->m_header.GetSortRow()) {
    case 0: return 1;
    case 1: {
        const CString a(DisplayName(first)), b(DisplayName(second));
        // Descending order swaps the operands, so equal names still compare as 0.
        return self->m_header.IsSortASC() ? a.CompareNoCase(b.str()) : b.CompareNoCase(a.str());
    }
    default: return 0;
    }
}

void CDelLangCtrl::SetRowCheck(int row, BOOL tick) {
    if (row < 0 || row >= GetItemCount()) return;
    // Image 0 is unticked and 1 ticked; a row with another image, or already in the wanted state,
    // is left alone without a redraw.
    const int image = GetItemImage(row, 0);
    if (image == 0 && tick) {
        SetItemImage(row, 0, 1);
        RedrawItems(row, row);
    } else if (image == 1 && !tick) {
        SetItemImage(row, 0, 0);
        RedrawItems(row, row);
        // Once a row is unticked, a ticked header no longer holds for the whole list. Ticking a
        // row doesn't set the header.
        if (GetHeaderImage(0) == 1) SetHeaderImage(0, 0);
    }
}

void CDelLangCtrl::OnLButtonDown(UINT, CPoint point) {
    const int row = HitTest(point);
    if (row < 0) return;
    // Drawing is held back until all ticks are updated.
    SetRedraw(FALSE);
    if (point.x >= 0 && point.x < GetColumnWidth(0)) {
        const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
        // Default is left out here, so the other rows keep their selection and several languages
        // can be ticked one by one.
        SetItemState(row, GetItemState(row, LVIS_SELECTED) ? 0 : both, both);
    } else {
        Default();
    }
    // Visits all rows, since Default may have deselected others, whose ticks must go too.
    for (int i = 0; i < GetItemCount(); ++i) SetRowCheck(i, GetItemState(i, LVIS_SELECTED) ? TRUE : FALSE);
    SetRedraw(TRUE);
}

void CDelLangCtrl::OnMouseMove(UINT, CPoint point) {
    if (GetItemCount() > 0) SetCursor(LoadCursor(nullptr, point.x >= 0 && point.x < GetColumnWidth(0) ? IDC_HAND : IDC_ARROW));
    Default();
}
