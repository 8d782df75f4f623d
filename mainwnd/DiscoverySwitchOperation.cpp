/*
 * Switches cloud and controller discovery on the ticked devices, one block per device. Start
 * collects the wanted flags, asks for confirmation and queues the blocks; OnReply then moves each
 * block through the shared password phases to the cloud set and the controller set, skipping a set
 * whose flag is unchanged or unsupported. Each step either queues the same block again or ends in
 * Restore, which deletes it, so a block must not be used after that.
 */
#include "mainwnd/DiscoverySwitchOperation.h"

#include "app/CWarnIIDlg.h"
#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CSKCACDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/OperationStart.h"
#include "mainwnd/ReplyOp.h"
#include "platform/win32/Format.h"

#include <cstdint>

namespace {

constexpr odp_type_t kCloud = 45;
constexpr odp_type_t kController = 46;

// The cloud flag changed and supported: its set goes first.
bool CloudToSend(const ovDevice& device) { return device.IsSupport(kCloud) && device.IsSkyvanePending(); }
bool ControllerToSend(const ovDevice& device) { return device.IsSupport(kController) && device.IsAcDiscoveryPending(); }

// Touches only flags that still differ, so a switch the user left alone keeps its value.
void RollBackChanged(ovDevice& device) {
    if (device.IsSkyvanePending()) device.RestoreSkyvane();
    if (device.IsAcDiscoveryPending()) device.RestoreAcDiscovery();
}

// An Error TLV counts as an answer too: the device was reached and replied.
bool Answered(int cmdState) { return cmdState == CMDSTATE_DONE || cmdState == CMDSTATE_ERROR; }

// " { text }" after a failure text; nothing for an Error TLV without text.
std::wstring Braced(const std::wstring& error) { return error.empty() ? std::wstring() : FormatW(L" { %s }", error); }

} // namespace

DiscoverySwitchOperation::DiscoverySwitchOperation(CTULExecDlg& dlg) : m_dlg(dlg), m_op(*FindReplyOp(CMD_SKCAC)) {}

void DiscoverySwitchOperation::Start() {
    ovController* controller = m_dlg.App().GetController();
    if (!controller) return;
    CSKCACDlg dlg(nullptr);
    if (!AddTickedDevices(m_dlg.DeviceList(), dlg)) return;
    // The dialog's OK has written the wanted flags; its Cancel has released the devices.
    if (dlg.DoModal() != IDOK) return;
    CWarnIIDlg question(nullptr, 0);
    question.SetTitle(m_dlg.String(7108));
    question.SetMessage(m_dlg.String(7258));
    question.SetOkText(m_dlg.String(7031));
    question.SetCancelText(m_dlg.String(7032));
    if (question.DoModal() != IDOK) {
        // The dialog's mode tells which flags it wrote, so only those are put back before the
        // devices are released.
        const WORD mode = dlg.GetMode();
        for (ovDevice* device : *dlg.GetDeviceList()) {
            if (mode & CSKCACDlg::kModeCloud) device->RestoreSkyvane();
            if (mode & CSKCACDlg::kModeController) device->RestoreAcDiscovery();
            device->MarkAlive();
            device->ClearBusy();
            m_dlg.PostDevice(WM_UPDATE_CHECK, device);
        }
        return;
    }
    QueueOperationBlocks(*controller, *dlg.GetDeviceList(), CMD_SKCAC, WM_SKYVANE, L"OnBtnSKC", [this](CMSGCmdBlk* blk) {
        // The flags were never sent: back to their copies, and the device given back, as a
        // refused set does.
        ovDevice& device = *blk->m_pDevice;
        // The text is chosen while the pending flags still stand, since the rollback below changes
        // what CloudToSend tests.
        const UINT text = CloudToSend(device) ? 7273 : 7275;
        RollBackChanged(device);
        ShowAndRestore(blk, m_dlg.String(text));
    });
}

void DiscoverySwitchOperation::OnReply(LPARAM lParam) {
    CMSGCmdBlk* blk = m_dlg.ReplyBlock(lParam);
    if (!blk) return;
    // The states below all use the device, so a block without one ends here.
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    const CTULExecDlg::FirstRequest first = [this](CMSGCmdBlk* b) { SendFirstSet(b); };
    switch (blk->m_uState) {
    case STATE_BEGIN: m_dlg.ShapeBegin(blk, m_op, first); break;
    case STATE_QUERY_CIPHER: m_dlg.ShapeCipher(blk, m_op, first); break;
    case STATE_QUERY_SALT: m_dlg.ShapeSalt(blk, m_op, first); break;
    case SKCAC_SET_SKC: OnCloudSet(blk); break;
    case SKCAC_SET_AC: OnControllerSet(blk); break;
    default: delete blk; break;
    }
}

void DiscoverySwitchOperation::SendFirstSet(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    UINT state = SKCAC_SET_SKC;
    odp_type_t type = kCloud;
    // The cloud set has priority; with only the controller flag to send, the operation starts at
    // SKCAC_SET_AC. With neither, the device is given back without a result text.
    if (!CloudToSend(*device)) {
        if (!ControllerToSend(*device)) {
            m_dlg.Restore(blk, m_op.queryAgain);
            return;
        }
        state = SKCAC_SET_AC;
        type = kController;
    }
    if (QueueSet(blk, state, type, SharedStateName(STATE_QUERY_SALT))) return;
    RollBackChanged(*device);
    ShowAndRestore(blk, m_dlg.String(state == SKCAC_SET_SKC ? 7273 : 7275));
}

// Sends one TLV per set, so each switch gets its own answer. On false the block still belongs to
// the caller, which must roll back and restore.
bool DiscoverySwitchOperation::QueueSet(CMSGCmdBlk* blk, UINT state, odp_type_t type, std::wstring_view tagState) {
    blk->m_nCmdIndex = REQ_SET;
    blk->m_uState = state;
    blk->m_TlvList.assign(1, type);
    blk->m_pDevice->SetCmdState(CMDSTATE_PENDING);
    if (!m_dlg.ShapeQueue(blk, m_op, tagState)) return false;
    // Shown only once the block is queued, so a refusal leaves the text to the caller.
    m_dlg.SetStatusText(blk->m_pDevice, m_dlg.String(7278));
    return true;
}

void DiscoverySwitchOperation::OnCloudSet(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    const int state = device->GetCmdState();
    // A cloud set refused with an Error TLV does not stop the controller set. Without an answer
    // the controller set is skipped and both flags are rolled back.
    if (Answered(state) && ControllerToSend(*device)) {
        // QueueSet overwrites the command state with pending, so the cloud outcome travels in the
        // block and its error text in m_cloudErrors until the controller reply.
        blk->m_pParam = reinterpret_cast<void*>(static_cast<std::intptr_t>(state));
        m_cloudErrors[device] = device->GetErrorText();
        if (QueueSet(blk, SKCAC_SET_AC, kController, L"SET_SKC")) return;
        // The cloud set was already answered, so only the controller flag goes back.
        device->RestoreAcDiscovery();
        ShowAndRestore(blk, m_dlg.String(7275));
        return;
    }
    // A set refused with an Error TLV keeps its new flag; no answer or a wrong password does not.
    if (!Answered(state)) RollBackChanged(*device);
    ShowAndRestore(blk, m_dlg.ResultText(*device, 7272, 7273, 7271));
}

void DiscoverySwitchOperation::OnControllerSet(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    const int state = device->GetCmdState();
    // Both were sent when the cloud flag was to be sent: the cloud set came first.
    const bool both = CloudToSend(*device);
    // Only the controller flag is undone here: a cloud set sent earlier had its answer before this
    // state was reached.
    if (!Answered(state) && device->IsAcDiscoveryPending()) device->RestoreAcDiscovery();
    const int cloudState = static_cast<int>(reinterpret_cast<std::intptr_t>(blk->m_pParam));
    // The combined text needs two answers. Otherwise the text follows the controller set alone,
    // and cloudState is not used.
    ShowAndRestore(blk, Answered(state) && both ? BothText(*device, cloudState) : m_dlg.ResultText(*device, 7274, 7275, 7271));
}

std::wstring DiscoverySwitchOperation::BothText(ovDevice& device, int cloudState) const {
    const auto kept = m_cloudErrors.find(&device);
    const std::wstring cloudError = kept == m_cloudErrors.end() ? std::wstring() : kept->second;
    const std::wstring controllerError = device.GetErrorText();
    const bool cloudDone = cloudState == CMDSTATE_DONE;
    const bool controllerDone = device.GetCmdState() == CMDSTATE_DONE;
    if (cloudDone && controllerDone) return m_dlg.String(7276);
    if (controllerDone) return m_dlg.String(7273) + Braced(cloudError);
    if (cloudDone) return m_dlg.String(7275) + Braced(controllerError);
    // Both failed. Equal errors appear once: "A" and "A" give one " { A }", while "A" and "B" give
    // both, cloud first.
    return m_dlg.String(7277) + Braced(cloudError) + (controllerError == cloudError ? std::wstring() : Braced(controllerError));
}

void DiscoverySwitchOperation::ShowAndRestore(CMSGCmdBlk* blk, const std::wstring& text) {
    if (ovDevice* device = blk->m_pDevice) {
        // Erased on every ending that shows a text, so an old cloud error can't reach the device's
        // next operation.
        m_cloudErrors.erase(device);
        m_dlg.SetStatusText(device, text);
    }
    // Must come last, because it deletes the block.
    m_dlg.Restore(blk, m_op.queryAgain);
}
