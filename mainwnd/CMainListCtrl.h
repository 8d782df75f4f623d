#pragma once
// The device list of the main window: thirteen columns found by mask, the tick column driven by
// the selection, the Serial Number button, the legend tool tip of the Controller Discovery
// column, the header drag rules and the painting of the rows.
#include "platform/widgetkit/CxToolTip.h"
#include "platform/widgetkit/ovListCtrl.h"

#include <vector>

class ovDevice;

inline constexpr UINT NM_SNCLICK = 0x8200;

class CMainListCtrl : public ovListCtrl {
public:
    CMainListCtrl();
    ~CMainListCtrl() override;

    CImageList* GetSerialImageList() { return &m_imgSerial; }
    CImageList* GetDiscoveryPairImageList() { return &m_imgDiscoveryPair; }
    CImageList* GetDiscoveryImageList() { return &m_imgDiscovery; }
    CxToolTip& ToolTip() { return m_toolTip; }

    // Creates the legend tool tip once.
    void InitToolTips();

    BOOL PreTranslateMessage(UIMSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT draw) override;
    // Orders the rows by the column of that sub-item, each row's key read once, shows the arrow
    // there and tells every device its new row. The tick column orders nothing: a sort on it
    // changes nothing.
    void Sort(int subItem, BOOL ascending) override;
    void SetRowCheck(int row, BOOL tick) override;
    BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result) override;

    // Cells by column mask; a row or mask outside the list reads -1 or empty and writes nothing.
    int SubItemOf(DWORD mask) const;
    int GetCellImage(int row, DWORD mask) const;
    BOOL SetCellImage(int row, DWORD mask, int image);
    CString GetCellText(int row, DWORD mask) const;
    BOOL SetCellText(int row, DWORD mask, std::wstring_view text);
    // The device of a row; null outside the list.
    ovDevice* GetRowDevice(int row) const;
    // The devices of the rows, from the top row down.
    std::vector<ovDevice*> GetRowDevices() const;
    bool IsValidRow(int row) const { return row >= 0 && row < GetItemCount(); }
    // The tick column's header image (0 or 1).
    int GetTickHeaderImage() const { return GetHeaderImage(SubItemOf(0x1)); }
    void SetTickHeaderImage(int image) { SetHeaderImage(SubItemOf(0x1), image); }
    int GetPressedSnRow() const { return m_nPressedSnRow; }

protected:
    int OnCreate(LPCREATESTRUCT create);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnFinishColumnDrag(WPARAM wParam, LPARAM lParam);
    void OnToolTipNotify(NMHDR* hdr, LRESULT* result);
    void OnColumnClick(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    int TickColumnWidth() const;
    void MirrorSelectionToTicks();
    void DrawRowCell(CDC* dc, const ovDevice& device, int row, DWORD mask, const CRect& cell);

    int m_nPressedSnRow = -1;
    CImageList m_imgSerial;
    CImageList m_imgDiscoveryPair;
    CImageList m_imgDiscovery;
    CxToolTip m_toolTip;
};
