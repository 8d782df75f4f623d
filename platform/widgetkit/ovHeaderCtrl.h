#pragma once
// The list header with the sort state and its arrow. A dropped header is offered to the list as
// WM_HEADER_END_DRAG (wParam = the NMHEADER; a result of 1 refuses the move).
#include "platform/mfc/CHeaderCtrl.h"

inline constexpr UINT WM_HEADER_END_DRAG = 0x8001;

class ovHeaderCtrl : public CHeaderCtrl {
public:
    void SetSortRow(int subItem) { m_nSortRow = subItem; }
    int GetSortRow() const { return m_nSortRow; }
    void SetSortASC(BOOL ascending) { m_bSortASC = ascending != FALSE; }
    BOOL IsSortASC() const { return m_bSortASC ? TRUE : FALSE; }
    // Shows the arrow on the sort column only: header image 3 ascending, 4 descending.
    void UpdateSortArrow();

protected:
    void OnEndDrag(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    int m_nSortRow = -1;
    bool m_bSortASC = true;
};
