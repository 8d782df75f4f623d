/*
 * Marks the sort column with an arrow flag in its header item and asks the parent, by message,
 * whether a dragged column may move.
 */
#include "platform/widgetkit/ovHeaderCtrl.h"

BEGIN_MESSAGE_MAP(ovHeaderCtrl, CHeaderCtrl)
    ON_NOTIFY_REFLECT(HDN_ENDDRAG, &ovHeaderCtrl::OnEndDrag)
END_MESSAGE_MAP()

void ovHeaderCtrl::UpdateSortArrow() {
    for (int i = 0; i < GetItemCount(); ++i) {
        HDITEMW item;
        item.mask = HDI_FORMAT;
        GetItem(i, &item);
        // Both flags are cleared on each item first, so the former sort column loses its arrow.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == m_nSortRow) item.fmt |= m_bSortASC ? HDF_SORTUP : HDF_SORTDOWN;
        SetItem(i, &item);
    }
    Invalidate();
}

void ovHeaderCtrl::OnEndDrag(NMHDR* hdr, LRESULT* result) {
    // Without a parent the result is 0, which allows the move.
    CWnd* list = GetParent();
    *result = list ? list->SendMessage(WM_HEADER_END_DRAG, reinterpret_cast<WPARAM>(hdr), 0) : 0;
}
