/*
 * Paints and sorts the device rows of a dialog's list from a fixed span of column kinds. DrawItem
 * walks the columns and draws text itself, while image cells go through the virtual DrawImageCell,
 * which a derived list can replace. Sort stores column and direction in the header, and
 * CompareColumns reads them from there while the rows are being ordered.
 */
#include "dialogs/ovDlgListCtrl.h"

#include "core/device/ovDevice.h"
#include "platform/win32/TextCodec.h"

ovDlgListCtrl::ovDlgListCtrl(std::span<const DevColumn> columns, PFNLVCOMPARE compare, bool centredText)
    : m_columns(columns), m_pfnCompare(compare), m_bCentredText(centredText) {}

void ovDlgListCtrl::DrawItem(LPDRAWITEMSTRUCT draw) {
    if (!draw || !draw->hDC) return;
    CDC* dc = draw->hDC;
    const int row = static_cast<int>(draw->itemID);
    // Selection wins over the stripes; otherwise even rows, starting with row 0, get the lighter
    // grey.
    const COLORREF fill = (draw->itemState & ODS_SELECTED) ? RGB(220, 220, 220) : row % 2 ? RGB(237, 237, 237) : RGB(251, 251, 251);
    dc->FillSolidRect(draw->rcItem, fill);
    dc->SetTextColor(RGB(60, 60, 60));
    dc->SetBkMode(TRANSPARENT);
    int left = draw->rcItem.left;
    for (int col = 0; col < GetColumnCount(); ++col) {
        // Cells are laid side by side by adding up widths: from left 0, widths 40 and 100 give 0
        // to 40 and 40 to 140.
        const CRect cell(left, draw->rcItem.top, left + GetColumnWidth(col), draw->rcItem.bottom);
        left = cell.right;
        const bool image = col < static_cast<int>(m_columns.size()) && devcol::IsImage(m_columns[static_cast<size_t>(col)]);
        if (image) {
            DrawImageCell(dc, col, GetItemImage(row, col), cell);
            continue;
        }
        CRect textRect(cell.left + 5, cell.top, cell.right, cell.bottom);
        const CString text = GetItemText(row, col);
        dc->DrawText(text::CutToUtf16(text.str(), devcol::kCellUnits), &textRect,
                     (m_bCentredText ? DT_CENTER : DT_LEFT) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void ovDlgListCtrl::DrawImageCell(CDC* dc, int, int image, const CRect& cell) {
    DrawCentred(dc, GetImageList(LVSIL_SMALL), image, cell);
}

void ovDlgListCtrl::DrawCentred(CDC* dc, const CImageList* images, int image, const CRect& cell) {
    if (!images || image < 0) return;
    const CSize size = images->GetImageSize();
    // Half the spare room goes on each side: a 26 by 20 image in a 60 by 34 cell starts 17 pixels
    // in and 7 down.
    images->Draw(dc, image, CPoint(cell.left + (cell.Width() - size.cx) / 2, cell.top + (cell.Height() - size.cy) / 2),
                 ILD_TRANSPARENT);
}

void ovDlgListCtrl::Sort(int subItem, BOOL ascending) {
    if (subItem < 0 || subItem >= GetColumnCount() || !IsSortable()) return;
    m_header.SetSortRow(subItem);
    m_header.SetSortASC(ascending);
    m_header.UpdateSortArrow();
    // The header must already hold the new column and direction here, because the comparison gets
    // just this list and looks them up.
    SortItems(m_pfnCompare, reinterpret_cast<LPARAM>(this));
}

int ovDlgListCtrl::CompareColumns(std::span<const DevColumn> columns, LPARAM first, LPARAM second, LPARAM list) {
    const auto* self = reinterpret_cast<ovDlgListCtrl*>(list);
    const int column = self->m_header.GetSortRow();
    if (column < 0 || column >= static_cast<int>(columns.size())) return 0;
    const DevColumn kind = columns[static_cast<size_t>(column)];
    if (kind == DevColumn::Type) return 1;
    const auto* a = reinterpret_cast<const ovDevice*>(first);
    const auto* b = reinterpret_cast<const ovDevice*>(second);
    // Descending order swaps the operands instead of negating the result, so equal devices still
    // compare as equal.
    return self->m_header.IsSortASC() ? devcol::Compare(kind, *a, *b) : devcol::Compare(kind, *b, *a);
}
