/*
 * Turns the devices behind the ticked rows into queued command blocks. StartTicked fills the
 * dialog and goes on to RunAndQueue only when it holds a device; RunAndQueue hands each device the
 * confirmed dialog still lists to Queue, which builds the block and gives it to the controller.
 * The outcome of an accepted block is not awaited here.
 */
#include "mainwnd/OperationStarter.h"

#include "app/CWarnDlg.h"
#include "core/base/TulLog.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovController.h"
#include "dialogs/ovOperationDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/OperationStart.h"

std::vector<ovDevice*> OperationStarter::TickedDevices() const {
    std::vector<ovDevice*> devices;
    const CMainListCtrl& list = m_dlg.m_listDevice;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (ovDevice* device = list.GetRowDevice(row); device && list.GetCellImage(row, COL_CHECK) == 1) devices.push_back(device);
    return devices;
}

void OperationStarter::WarnNoneSelected() const {
    CWarnDlg warn(nullptr, 0);
    warn.SetTitle(m_dlg.String(7108));
    warn.SetMessage(m_dlg.String(7184));
    warn.DoModal();
}

void OperationStarter::StartTicked(ovOperationDlg& dialog, const StarterOp& op) {
    if (AddTickedDevices(m_dlg.m_listDevice, dialog)) RunAndQueue(dialog, op);
}

void OperationStarter::RunAndQueue(ovOperationDlg& dialog, const StarterOp& op) {
    if (dialog.DoModal() != IDOK) return;
    for (ovDevice* device : *dialog.GetDeviceList()) Queue(device, op);
}

// The pending state is set before InsertReq, so it cannot overwrite a state set while the queued
// block is being worked on. After an accepted insert the block is not touched again. A missing
// controller takes the same path as a refusing queue.
void OperationStarter::Queue(ovDevice* device, const StarterOp& op) {
    auto* blk = new CMSGCmdBlk;
    blk->m_nCmdBlk = op.cmd;
    blk->m_nCmdIndex = op.kind;
    blk->m_uState = STATE_BEGIN;
    blk->m_uMsgId = op.msgId;
    blk->m_pDevice = device;
    device->SetCmdState(CMDSTATE_PENDING);
    ovController* controller = m_dlg.m_app.GetController();
    if (controller && controller->InsertReq(blk)) return;
    TulLog(0, L"[%s] pBlk InsertReq failed", op.name);
    // The dialog left the device taken: give it back, or it stays grey until a rescan.
    m_dlg.SetStatusText(device, m_dlg.String(op.failureId));
    m_dlg.Restore(blk, false);
}
