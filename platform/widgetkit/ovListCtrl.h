#pragma once
// The list of the program's windows: columns found by one-bit masks, their display positions and
// sub-items kept here; fixed column widths, header images, sort arrows, column drag and drop.
#include "platform/mfc/CListCtrl.h"
#include "platform/widgetkit/ovHeaderCtrl.h"

using KeyFlag = LONG;

class ovListCtrl : public CListCtrl {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    CHeaderCtrl* GetHeaderCtrl() override { return &m_header; }
    ovHeaderCtrl& Header() { return m_header; }

    // Registers the column just inserted at a display position; its width stays fixed.
    void FixedHdWidth(int position, int width, DWORD mask);
    int FindColFrmMask(DWORD mask) const;
    DWORD FindMaskFrmCol(int position) const;
    int FindRowFrmCol(int position) const;
    int FindColFrmRow(int subItem) const;
    // A header dragged right from smaller to larger, or left from larger to smaller.
    void ShiftLCol(int smaller, int larger);
    void ShiftRCol(int smaller, int larger);

    void SetItemHeight(int height) { SetRowHeight(height); }
    void SetGridLines(BOOL on);
    void SetDragDrop(BOOL on);
    // Adds the styles the widget needs (full-row select, sub-item images).
    DWORD SetExtendedStyle(DWORD style);
    void DeleteAllColumns();
    void SetHeaderImageList(CImageList* list) { m_header.SetImageList(list); }
    CImageList* GetHeaderImageList() const { return m_header.GetImageList(); }
    void SetHeaderImage(int subItem, int image);
    int GetHeaderImage(int subItem) const;
    BOOL IsSortable() const { return m_bSortable ? TRUE : FALSE; }
    void SetSortable(BOOL sortable) { m_bSortable = sortable != FALSE; }

    virtual void Sort(int subItem, BOOL ascending);
    virtual void SetRowCheck(int row, BOOL tick);
    virtual BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result);

protected:
    void OnColumnClick(NMHDR* hdr, LRESULT* result);
    LRESULT OnHeaderEndDrag(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    KeyFlag m_keyShift = 0;
    KeyFlag m_keyCtrl = 0;
    ovHeaderCtrl m_header;

private:
    struct Entry {
        DWORD mask;
        int subItem;
    };
    void ToggleAllTicks(int subItem);

    std::vector<Entry> m_entries;  // by display position
    bool m_bSortable = true;
};
