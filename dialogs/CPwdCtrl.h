#pragma once
// The device list of the password-change dialog; a sort repaints the whole dialog.
#include "dialogs/ovDlgListCtrl.h"

class CPwdCtrl : public ovDlgListCtrl {
public:
    CPwdCtrl();
    void Sort(int subItem, BOOL ascending) override;
    // Also the reboot dialog's comparison: the two lists have the same columns.
    static int CompareItems(LPARAM first, LPARAM second, LPARAM list);
    static std::span<const DevColumn> DeviceColumns();
};
