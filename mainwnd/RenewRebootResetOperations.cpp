#include "mainwnd/RenewRebootResetOperations.h"

#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovMessages.h"
#include "core/runtime/ovRequest.h"
#include "dialogs/CPwdDlg.h"
#include "dialogs/CRebootDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"

namespace {

const StarterOp kReDhcpStart{L"OnBtnReDHCP", CMD_REDHCP, REQ_SET, WM_REDHCP, 7152};
const StarterOp kRebootStart{L"OnBtnReboot", CMD_REBOOT, REQ_SET, WM_REBOOT, 7157};
const StarterOp kResetStart{L"OnBtnRCD", CMD_RESETDEFAULT, REQ_SET, WM_RESETDEFAULT, 7177};

constexpr odp_type_t kDhcpSetting = 6, kDhcpRenew = 25, kReboot = 26, kSystemMac = 3, kResetToDefault = 36;

const ReplyOp& Op(int cmd) { return *FindReplyOp(cmd); }

} // namespace

void RenewRebootResetOperations::StartReDHCP() {
    if (!m_dlg.m_app.GetController()) return;
    CPwdDlg dialog(nullptr);
    m_starter.StartTicked(dialog, kReDhcpStart);
}

void RenewRebootResetOperations::StartReboot() {
    if (!m_dlg.m_app.GetController()) return;
    CRebootDlg dialog(nullptr);
    m_starter.StartTicked(dialog, kRebootStart);
}

void RenewRebootResetOperations::StartResetDefault() {
    if (!m_dlg.m_app.GetController()) return;
    CPwdDlg dialog(nullptr);
    m_starter.StartTicked(dialog, kResetStart);
}

void RenewRebootResetOperations::ForgetDevices() {
    m_rebootReported.clear();
    m_rebootReleased.clear();
}

// ---- renew DHCP ----

void RenewRebootResetOperations::OnWMReDHCP(CMSGCmdBlk* blk) {
    const ReplyOp& op = Op(CMD_REDHCP);
    const auto first = [this, &op](CMSGCmdBlk* b) {
        ovDevice* device = b->m_pDevice;
        if (m_dlg.QueueRequest(b, op, REQ_QUERY, REDHCP_QUERY, {kDhcpSetting}, L"QUERY_SALT", 7152))
            m_dlg.SetStatusText(device, m_dlg.String(7150));
    };
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    if (m_dlg.ShapeStates(blk, op, first)) return;
    switch (blk->m_uState) {
    case REDHCP_QUERY: RenewAfterQuery(blk); break;
    case REDHCP_RENEW:
    case REDHCP_FAILED: m_dlg.ShowResult(blk, op, 7151, 7152, 7153); break;
    default: delete blk; break;
    }
}

void RenewRebootResetOperations::RenewAfterQuery(CMSGCmdBlk* blk) {
    const ReplyOp& op = Op(CMD_REDHCP);
    // The record decides, also when the query went unanswered.
    if (blk->m_pDevice->GetDhcpSetting() == 0) {
        m_dlg.SetStatusText(blk->m_pDevice, m_dlg.String(7154));
        m_dlg.Restore(blk, false);
        return;
    }
    m_dlg.QueueRequest(blk, op, REQ_SET, REDHCP_RENEW, {kDhcpRenew}, L"QUERY", 7152);
}

// ---- reboot ----

void RenewRebootResetOperations::OnWMReboot(CMSGCmdBlk* blk) {
    const ReplyOp& op = Op(CMD_REBOOT);
    const auto first = [this, &op](CMSGCmdBlk* b) {
        ovDevice* device = b->m_pDevice;
        if (m_dlg.QueueRequest(b, op, REQ_SET, REBOOT_REBOOT, {kReboot}, L"QUERY_SALT", 7157))
            m_dlg.SetStatusText(device, m_dlg.String(7155));
    };
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    switch (blk->m_uState) {
    case STATE_BEGIN: m_dlg.ShapeBegin(blk, op, first, L"BEGIN REBOOT_QUERY_CIPHER"); break;
    case STATE_QUERY_CIPHER: m_dlg.ShapeCipher(blk, op, first); break;
    case STATE_QUERY_SALT: m_dlg.ShapeSalt(blk, op, first); break;
    case REBOOT_REBOOT:
    case REBOOT_QUERYMAC:
        // Progress of the running task; the operation's own block back here has no task behind
        // it any more (none could be started), so it ends like the final post.
        if (blk->ProgressOf()) QueryMacWhileRebooting(blk);
        else EndReboot(blk);
        break;
    case REBOOT_END: EndReboot(blk); break;
    default: delete blk; break;
    }
}

void RenewRebootResetOperations::QueryMacWhileRebooting(CMSGCmdBlk* blk) {
    // The progress post is a copy that belongs to us: rewritten and queued, the controller
    // sends it within the task and deletes it; the task keeps its own block.
    ovDevice* device = blk->m_pDevice;
    const bool firstPost = m_rebootReported.insert(device).second;
    SetBlkRequest(blk, REQ_QUERY, kSystemMac);
    blk->m_uState = REBOOT_QUERYMAC;
    if (m_dlg.ShapeQueue(blk, Op(CMD_REBOOT), firstPost ? L"REBOOT" : L"QUERYMAC")) return;
    if (!firstPost) {
        // The task's next post tries again.
        delete blk;
        return;
    }
    m_dlg.SetStatusText(device, m_dlg.String(7157));
    m_rebootReleased.insert(device);
    m_dlg.Restore(blk, false);
}

void RenewRebootResetOperations::EndReboot(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    m_rebootReported.erase(device);
    const bool released = m_rebootReleased.erase(device) > 0;
    const int state = device->GetCmdState();
    // An acknowledged reboot that never went silent and came back is a time-out, like every
    // state but the three named ones.
    m_dlg.SetStatusText(device, state == CMDSTATE_BACK ? m_dlg.String(7156) : m_dlg.ResultText(*device, 7158, 7157, 7158));
    if (state == CMDSTATE_BACK) {
        device->SetLocatorControl(0);
        m_dlg.PostDevice(WM_UPDATE_TYPE, device);
        m_dlg.PostDevice(WM_REMOVE_UNSAVED, device);
    }
    if (!released) {
        m_dlg.Restore(blk, true);
        return;
    }
    // Given back when its first progress post could not be answered: not a second time.
    if (IsOldFirmware(device)) m_dlg.AddPendingQuery(device);
    delete blk;
}

// ---- reset to default ----

void RenewRebootResetOperations::OnWMResetDefault(CMSGCmdBlk* blk) {
    const ReplyOp& op = Op(CMD_RESETDEFAULT);
    const auto first = [this, &op](CMSGCmdBlk* b) {
        ovDevice* device = b->m_pDevice;
        if (m_dlg.QueueRequest(b, op, REQ_SET, RESETDEFAULT_RESET, {kResetToDefault}, L"QUERY_SALT", 7177))
            m_dlg.SetStatusText(device, m_dlg.String(7175));
    };
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    if (m_dlg.ShapeStates(blk, op, first)) return;
    switch (blk->m_uState) {
    case RESETDEFAULT_RESET:
    case RESETDEFAULT_FAILED: EndReset(blk); break;
    default: delete blk; break;
    }
}

void RenewRebootResetOperations::EndReset(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    if (device->GetCmdState() != CMDSTATE_DONE) {
        m_dlg.ShowResult(blk, Op(CMD_RESETDEFAULT), 7176, 7177, 7178);
        return;
    }
    m_dlg.SetStatusText(device, m_dlg.String(7176));
    // The next prompt for the device offers the password it has now.
    device->SetPassword(ovRequest::FactoryPassword());
    m_dlg.Restore(blk, true);
}
