/*
 * Supplies the two ends of starting an operation: filling its dialog with the ticked devices, and
 * queuing one block for each device handed in. The first warns and returns false when the dialog
 * ends up empty, so a caller can stop there.
 */
#include "mainwnd/OperationStart.h"

#include "app/CLangHelper.h"
#include "app/CWarnDlg.h"
#include "core/base/TulLog.h"
#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovController.h"
#include "dialogs/ovOperationDlg.h"
#include "mainwnd/CMainListCtrl.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/ReplyOp.h"

bool AddTickedDevices(const CMainListCtrl& list, ovOperationDlg& dlg) {
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetCellImage(row, COL_CHECK) == 1)
            if (ovDevice* device = list.GetRowDevice(row)) dlg.AddDevice(device);
    // Counts what the dialog holds, so ticked rows without a device also lead to the warning.
    if (dlg.GetDeviceCount() > 0) return true;
    CWarnDlg warn(nullptr, 0);
    warn.SetTitle(CLangHelper::Text(7108));
    warn.SetMessage(CLangHelper::Text(7184));
    warn.DoModal();
    return false;
}

void QueueOperationBlocks(ovController& controller, const std::vector<ovDevice*>& devices, int cmd, UINT msgId,
                          const wchar_t* starter, const std::function<void(CMSGCmdBlk*)>& refused) {
    for (ovDevice* device : devices) {
        auto* blk = new CMSGCmdBlk;
        blk->m_nCmdBlk = cmd;
        blk->m_nCmdIndex = REQ_SET;
        blk->m_uState = STATE_BEGIN;
        blk->m_pDevice = device;
        blk->m_uMsgId = msgId;
        // Set before the insert, because an accepted block is out of this function's hands.
        device->SetCmdState(CMDSTATE_PENDING);
        if (controller.InsertReq(blk)) continue;
        TulLog(0, L"[%s] pBlk InsertReq failed", starter);
        // The handler takes over the block and a device already marked pending; nothing here
        // deletes the one or resets the other.
        refused(blk);
    }
}
