/*
 * Passes the devices of the ticked rows to the operation dialog and warns when it ends up with
 * none.
 */
#include "mainwnd/TickedDevices.h"

#include "app/CLangHelper.h"
#include "app/CWarnDlg.h"
#include "dialogs/ovOperationDlg.h"
#include "mainwnd/CMainListCtrl.h"
#include "mainwnd/DeviceCells.h"

bool AddTickedDevices(const CMainListCtrl& list, ovOperationDlg& dlg) {
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetCellImage(row, COL_CHECK) == 1)
            if (ovDevice* device = list.GetRowDevice(row)) dlg.AddDevice(device);
    // The dialog's own count decides, so a ticked row without a device does not count as a
    // selection.
    if (dlg.GetDeviceCount() > 0) return true;
    CWarnDlg warn(nullptr, 0);
    warn.SetTitle(CLangHelper::Text(7108));
    warn.SetMessage(CLangHelper::Text(7184));
    warn.DoModal();
    return false;
}
