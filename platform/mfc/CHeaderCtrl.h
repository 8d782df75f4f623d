#pragma once
// The header of a report list. Dropping a dragged header sends HDN_ENDDRAG to the list; a
// non-zero result puts the column back.
#include "platform/gdi/CImageList.h"
#include "platform/mfc/CWnd.h"

inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_IMAGE = 0x0020;
inline constexpr UINT HDI_ORDER = 0x0080;
inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_OWNERDRAW = 0x8000;
inline constexpr int HDF_IMAGE = 0x0800;
inline constexpr int HDF_SORTUP = 0x0400;
inline constexpr int HDF_SORTDOWN = 0x0200;
inline constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;

struct HDITEMW {
    UINT mask = 0;
    int cxy = 0;
    const wchar_t* pszText = nullptr;
    int fmt = 0;
    int iImage = -1;
    int iOrder = 0;
};
using HDITEM = HDITEMW;

struct NMHEADERW {
    NMHDR hdr;
    int iItem = -1;  // the header item (column index)
    int iButton = 0;
    HDITEMW* pitem = nullptr;  // iOrder: the drop position
};
using NMHEADER = NMHEADERW;

class CListCtrl;

class CHeaderCtrl : public CWnd {
public:
    int GetItemCount() const;
    BOOL GetItem(int index, HDITEMW* item) const;
    BOOL SetItem(int index, const HDITEMW* item);
    BOOL GetItemRect(int index, CRect* rect) const;
    CImageList* SetImageList(CImageList* list);
    CImageList* GetImageList() const { return m_pImageList; }
    // Display positions from left to right, as column indices.
    std::vector<int> GetOrderArray() const;

    void BindToList(CListCtrl* list, QWidget* headerView);
    // Lets go of the header widget without destroying it (another header object takes it).
    void Unbind();

private:
    CListCtrl* m_pList = nullptr;
    CImageList* m_pImageList = nullptr;
};
