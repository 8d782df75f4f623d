#pragma once
// An operation dialog that shows its devices in a list: the list's columns with their widths,
// its type and header images, and one row per listed device.
#include "dialogs/ovDlgListCtrl.h"
#include "dialogs/ovOperationDlg.h"

#include <span>

class ovDeviceListDlg : public ovOperationDlg {
protected:
    // widths: one per column of the list, left to right.
    ovDeviceListDlg(UINT templateId, CWnd* parent, Background background, bool tabRepaints, ovDlgListCtrl& list,
                    std::span<const int> widths);

    // The 13 type images and the 5 header images, given to the list.
    virtual void InitImageLists();
    // Columns, row height, images and font; the list left without rows.
    virtual BOOL InitListColumns();
    // One row per listed device, item data the device; 0 without devices, else 1.
    int FillDeviceList();
    // The list emptied and filled again.
    void RefillDeviceList();
    // The password group, its field and the "Apply to all selected devices" line in it.
    void PlacePasswordGroup(ovGroup& group, const CRect& groupRect, UINT groupTextId, CWnd& field, const CRect& fieldRect,
                            ovStatic& applyAll, const CRect& applyAllRect);

    CImageList m_imgType;
    CImageList m_imgHeader;

private:
    ovDlgListCtrl& m_rList;
    std::span<const int> m_widths;
};
