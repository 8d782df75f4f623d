/*
 * Declares the list control together with the constants and structures its callers exchange with
 * it. Columns and rows are stored here and not in the widget, so a list can be filled before its
 * window exists; the widget calls back into the class to paint and to handle input. A sub-item
 * number is a column's storage index in every call, while display positions appear only in the
 * order functions and the two index conversions.
 */
#pragma once
// A report-view list: columns with a header, rows of sub-item texts and images, selection, owner
// drawing of whole rows (LVS_OWNERDRAWFIXED) and sorting by a comparison function.
#include "platform/gdi/CImageList.h"
#include "platform/mfc/CHeaderCtrl.h"
#include "platform/mfc/CWnd.h"

#include <string>
#include <vector>

// These bits say which fields of an LVITEMW take part in a call. iItem and iSubItem are read
// without a bit.
inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
// Row state bits. Many rows may be selected, but SetItemState keeps the focus on one.
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x0002;
inline constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x0010;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr UINT LVHT_NOWHERE = 0x0001;
// Several bits at once, so test it with &. A hit sets them all and doesn't tell the icon from the
// text.
inline constexpr UINT LVHT_ONITEM = 0x000E;
// Only LVIR_BOUNDS on sub-item 0 makes a difference in GetSubItemRect; the other codes give the
// plain cell.
inline constexpr UINT LVIR_BOUNDS = 0;
inline constexpr UINT LVIR_ICON = 1;
inline constexpr UINT LVIR_LABEL = 2;
// ODS_SELECTED has the same number as LVIS_FOCUSED, so draw states and row states must not be
// mixed.
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);

// Carries one cell in or out. pszText is borrowed both ways: InsertItem and SetItem copy the text,
// and GetItem returns a pointer into the list.
struct LVITEMW {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    const wchar_t* pszText = nullptr;
    int iImage = -1;
    LPARAM lParam = 0;
};
using LVITEM = LVITEMW;

// The caller sets pt in client coordinates; SubItemHitTest overwrites the other fields.
struct LVHITTESTINFO {
    CPoint pt;
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = -1;
};

// Sent with WM_NOTIFY. Row clicks fill the row, sub-item and point; a column click fills iSubItem
// alone. The state fields keep their zeros in both.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = -1;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    CPoint ptAction;
    LPARAM lParam = 0;
};

// Describes one row for DrawItem. hDC is a pointer to a CDC on the painter of the current paint
// event, so it must not be kept after the call.
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    CDC* hDC = nullptr;
    CRect rcItem;
    LPARAM itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Negative: first before second; positive: second before first. Any answers give a valid order.
using PFNLVCOMPARE = int (*)(LPARAM first, LPARAM second, LPARAM sortData);

// The row and column setters repaint by themselves. A derived class may replace DrawItem for its
// own look or GetHeaderCtrl for its own header.
class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;

    // Columns: the index of a column is its sub-item; display positions follow the header.
    int InsertColumn(int col, std::wstring_view title, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int col);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    int GetColumnWidth(int col) const;
    BOOL SetColumnWidth(int col, int width);
    std::wstring GetColumnTitle(int col) const;
    BOOL GetColumnOrderArray(int* order, int count) const;
    BOOL SetColumnOrderArray(int count, const int* order);
    // Null is a possible answer from an override; the header painting then does without images.
    virtual CHeaderCtrl* GetHeaderCtrl() { return m_pHeader; }
    // A header object of a derived class takes the place of the plain one.
    void UseHeaderCtrl(CHeaderCtrl* header);

    // Rows.
    int InsertItem(int row, std::wstring_view text);
    int InsertItem(int row, std::wstring_view text, int image);
    int InsertItem(const LVITEMW* item);
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    BOOL SetItemText(int row, int subItem, std::wstring_view text);
    CString GetItemText(int row, int subItem) const;
    BOOL SetItemData(int row, LPARAM data);
    LPARAM GetItemData(int row) const;
    BOOL SetItem(const LVITEMW* item);
    BOOL GetItem(LVITEMW* item) const;
    // The image of a cell; -1 when it has none.
    BOOL SetItemImage(int row, int subItem, int image);
    int GetItemImage(int row, int subItem) const;
    BOOL SetItemState(int row, UINT state, UINT mask);
    UINT GetItemState(int row, UINT mask) const;
    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    // Start with GetFirstSelectedItemPosition and call while pos isn't null; a null pos gives -1.
    int GetNextSelectedItem(POSITION& pos) const;
    BOOL SortItems(PFNLVCOMPARE compare, LPARAM data);
    BOOL EnsureVisible(int row, BOOL partialOk);
    BOOL RedrawItems(int first, int last);
    BOOL Update(int row);
    int GetTopIndex() const;

    // Geometry and hit tests, in client coordinates (rows start below the header).
    int HitTest(CPoint pt, UINT* flags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO* info) const;
    BOOL GetItemRect(int row, CRect* rect, UINT code) const;
    BOOL GetSubItemRect(int row, int subItem, UINT code, CRect& rect) const;
    int GetHeaderHeight() const;

    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const { return m_dwExStyle; }
    CImageList* SetImageList(CImageList* list, int kind);
    CImageList* GetImageList(int kind) const;
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_nRowHeight; }

    // Owner drawing of one row (LVS_OWNERDRAWFIXED).
    virtual void DrawItem(LPDRAWITEMSTRUCT draw);

    // Called by the widget.
    void PaintRows(QPainter& painter, const QRect& viewportArea);
    // Needs client coordinates, not viewport ones, since the hit test takes the header's height
    // off again.
    void DefaultMousePress(const CPoint& client, WPARAM flags, bool doubleClick);
    // shift: the key came with Shift held (the selection extends from the anchor).
    void DefaultKeyDown(UINT vk, bool shift);
    void OnHeaderMoved(int column, int oldVisual, int newVisual);
    void OnHeaderClicked(int column);
    int VisualIndex(int column) const;
    int ColumnAtVisual(int visual) const;
    int ColumnFormat(int col) const;
    void SetColumnFormat(int col, int format);
    int ColumnImage(int col) const;
    void SetColumnImage(int col, int image);
    void UpdateScrollBars();

protected:
    void OnWidgetDestroyed() override;

private:
    struct Column {
        std::wstring title;
        int format = LVCFMT_LEFT;
        int width = 100;
        int image = -1;
    };
    // texts and images have the same length and are indexed by sub-item. A row has at least one
    // cell, even in a list without columns.
    struct Row {
        std::vector<std::wstring> texts;
        std::vector<int> images;
        UINT state = 0;
        // The caller's value, the one thing a sort comparison gets to see of a row.
        LPARAM data = 0;
    };
    // Guards the public row methods, so a bad index gives a FALSE, empty or default result and not
    // an access outside m_rows.
    bool ValidRow(int row) const { return row >= 0 && row < GetItemCount(); }
    void SyncHeader();
    void SelectOnly(int row);
    void NotifyClick(UINT code, int row, int subItem, const CPoint& pt);
    QRect RowRect(int row) const;

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    DWORD m_dwExStyle = 0;
    // Neither image list is deleted here; both belong to the caller.
    CImageList* m_pImageSmall = nullptr;
    CImageList* m_pImageNormal = nullptr;
    int m_nRowHeight = 20;
    // The fixed end of a Shift selection, as a row index; -1 while there is none.
    int m_nAnchor = -1;
    CHeaderCtrl m_defaultHeader;
    // Points to the built-in header until UseHeaderCtrl replaces it, so it is not null.
    CHeaderCtrl* m_pHeader = &m_defaultHeader;
    // Owned by the host widget, and null while there is no widget.
    QWidget* m_pHeaderView = nullptr;
};
