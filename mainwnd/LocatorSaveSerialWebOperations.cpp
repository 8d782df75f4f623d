/*
 * Turns clicks into queued command blocks and drives each block through its states as replies come
 * back, for four operations. A starter gathers devices and queues one block per device; the
 * matching OnWM handler is then entered again for each reply and branches on the block's state.
 * Password phases run inside the shared ShapeStates, which calls back for the first real request;
 * the web page skips them. The device record carries the outcome between steps, and a final step
 * writes the status text and gives the block to Restore.
 */
#include "mainwnd/LocatorSaveSerialWebOperations.h"

#include "app/CWarnDlg.h"
#include "core/base/TulLog.h"
#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CPwdDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "platform/win32/PageOpener.h"

namespace {

const StarterOp kLocatorStart{L"OnBtnLocator", CMD_LOCATOR, REQ_SET, WM_LOCATOR, 7161};
const StarterOp kSaveStart{L"OnBtnSave", CMD_EXPLICITSAVE, REQ_SET, WM_EXPLICITSAVE, 7173};
const StarterOp kSerialStart{L"OnSNClick", CMD_SN, REQ_GET, WM_SN, 7262};

constexpr odp_type_t kLedFlash = 27, kLedControl = 39, kLedMinutes = 40, kExplicitSave = 34, kSerialNumber = 41,
                     kWebUrl = 28;

// The lookup result is dereferenced unchecked, so cmd must have an entry in the reply table.
const ReplyOp& Op(int cmd) { return *FindReplyOp(cmd); }

// The request after the password phases.
const OneRequestOp kSaveRequest{CMD_EXPLICITSAVE, REQ_SET, kExplicitSave, EXPLICITSAVE_SAVE, 7171, 7172, 7173, 7174,
                                WM_REMOVE_UNSAVED};
// SN_GET is 4, so OneRequest treats states 4 and 5 as the end of this operation.
const OneRequestOp kSerialRequest{CMD_SN, REQ_GET, kSerialNumber, SN_GET, 7260, 7261, 7262, 7263, WM_UPDATE_SN};

// A failed switch leaves the control as it was before the operation.
void TurnBack(ovDevice* device) { device->SetLocatorControl(device->GetLocatorControl() == 1 ? 0 : 1); }

} // namespace

// ---- starters ----

void LocatorSaveSerialWebOperations::StartLocator() {
    if (!m_dlg.m_app.GetController()) return;
    CPwdDlg dialog(nullptr);
    m_starter.StartTicked(dialog, kLocatorStart);
}

void LocatorSaveSerialWebOperations::ShowAllSaved() const {
    CWarnDlg box(nullptr, 1);
    box.SetMessage(m_dlg.String(7197));
    box.DoModal();
}

// Ticks play no part here: the candidates come from the window's unsaved list.
void LocatorSaveSerialWebOperations::StartExplicitSave() {
    if (!m_dlg.m_app.GetController()) return;
    if (m_dlg.m_lstUnsaved.empty()) {
        ShowAllSaved();
        return;
    }
    CPwdDlg dialog(nullptr);
    for (ovDevice* device : m_dlg.m_lstUnsaved)
        if (!device->IsBusy()) dialog.AddDevice(device);
    // Busy devices were left out above, so this also catches a list whose devices are all busy.
    if (dialog.GetDeviceCount() < 1) {
        ShowAllSaved();
        return;
    }
    m_starter.RunAndQueue(dialog, kSaveStart);
}

bool LocatorSaveSerialWebOperations::StartSerialNumber() {
    if (!m_dlg.m_app.GetController()) return false;
    // Every idle row that can tell its serial number and has not, not only the clicked one.
    CPwdDlg dialog(nullptr);
    const CMainListCtrl& list = m_dlg.m_listDevice;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        ovDevice* device = list.GetRowDevice(row);
        if (device && !device->IsBusy() && device->IsSupport(kSerialNumber) && !device->HasReceived(RECEIVED_SN))
            dialog.AddDevice(device);
    }
    // With no candidate no dialog runs, yet the click still counts as handled.
    if (dialog.GetDeviceCount() >= 1) m_starter.RunAndQueue(dialog, kSerialStart);
    return true;
}

// No dialog is shown, so each ticked device gets its block at once, starting at STATE_BEGIN.
void LocatorSaveSerialWebOperations::StartWebSite() {
    ovController* controller = m_dlg.m_app.GetController();
    if (!controller) return;
    const std::vector<ovDevice*> devices = m_starter.TickedDevices();
    for (ovDevice* device : devices) {
        auto* blk = new CMSGCmdBlk;
        blk->m_nCmdBlk = CMD_WEBSITE;
        blk->m_nCmdIndex = REQ_QUERY;
        blk->m_uState = STATE_BEGIN;
        blk->m_uMsgId = WM_WEBSITE;
        blk->m_pDevice = device;
        // An accepted block belongs to the queue; a refused one is still owned here and has to be
        // deleted.
        if (controller->InsertReq(blk)) continue;
        TulLog(0, L"[OnBtnWeb] pBlk InsertReq failed");
        delete blk;
    }
    if (devices.empty()) m_starter.WarnNoneSelected();
}

// ---- locator LED ----

void LocatorSaveSerialWebOperations::OnWMLocator(CMSGCmdBlk* blk) {
    const ReplyOp& op = Op(CMD_LOCATOR);
    // Without a device there is no row to report to or restore, so the block is just dropped.
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    // True means the shared states have dealt with the block, which must not be touched
    // afterwards.
    if (m_dlg.ShapeStates(blk, op, [this](CMSGCmdBlk* b) { SwitchLocator(b); })) return;
    switch (blk->m_uState) {
    case LOCATOR_LEDTIMER: SetLocatorControl(blk); break;
    case LOCATOR_LEDCONTROL:
    case LOCATOR_FAILED: EndLocator(blk); break;
    default: delete blk; break;
    }
}

// Picks the first request from the LED's present state and the supported TLVs. With 39 and 40
// supported and the LED off, TLV 40 goes out in state 4 and 39 follows in state 5; with the LED
// on, 39 goes out alone in state 5. Without that pair TLV 27 serves both directions, also in state
// 5, and a device lacking it too is restored with the not-supported text.
void LocatorSaveSerialWebOperations::SwitchLocator(CMSGCmdBlk* blk) {
    const ReplyOp& op = Op(CMD_LOCATOR);
    ovDevice* device = blk->m_pDevice;
    // Read before the record is flipped below, since both the choice of request and the new value
    // depend on it.
    const bool on = device->IsLocatorOn();
    UINT state = LOCATOR_LEDCONTROL;
    odp_type_t type = kLedFlash;
    if (device->IsSupport(kLedMinutes) && device->IsSupport(kLedControl)) {
        // Switching on sets the minutes first; the control value follows at LOCATOR_LEDTIMER.
        state = on ? LOCATOR_LEDCONTROL : LOCATOR_LEDTIMER;
        type = on ? kLedControl : kLedMinutes;
    } else if (!device->IsSupport(kLedFlash)) {
        m_dlg.SetStatusText(device, m_dlg.NotSupportedText(op));
        m_dlg.Restore(blk, op.queryAgain);
        return;
    }
    // The set carries the record's value.
    device->SetLocatorControl(on ? 0 : 1);
    // A refused request never reaches EndLocator, so the flip is undone here. The device pointer
    // was taken out beforehand because blk is not used once QueueRequest has had it.
    if (!m_dlg.QueueRequest(blk, op, REQ_SET, state, {type}, L"QUERY_SALT", 7161)) TurnBack(device);
}

// Second half of switching on. The record already holds the new control value, so nothing is
// flipped again before sending.
void LocatorSaveSerialWebOperations::SetLocatorControl(CMSGCmdBlk* blk) {
    // Whatever became of the minutes.
    ovDevice* device = blk->m_pDevice;
    if (!m_dlg.QueueRequest(blk, Op(CMD_LOCATOR), REQ_SET, LOCATOR_LEDCONTROL, {kLedControl}, L"LEDTIMER", 7161))
        TurnBack(device);
}

// Reached by the reply to the control request and by its failed state alike; the device's command
// state tells them apart.
void LocatorSaveSerialWebOperations::EndLocator(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    const bool done = device->GetCmdState() == CMDSTATE_DONE;
    // The failure texts speak of turning on, whichever way the switch went.
    const UINT doneId = device->IsLocatorOn() ? 7159 : 7160;
    m_dlg.SetStatusText(device, m_dlg.ResultText(*device, doneId, 7161, 7162));
    // The record was flipped before sending, so every outcome other than CMDSTATE_DONE flips it
    // back, ahead of the update message that is posted either way.
    if (!done) TurnBack(device);
    m_dlg.PostDevice(WM_UPDATE_TYPE, device);
    m_dlg.Restore(blk, true);
}

// ---- explicit save, serial number ----

void LocatorSaveSerialWebOperations::OnWMExplicitSave(CMSGCmdBlk* blk) { OneRequest(blk, kSaveRequest); }

void LocatorSaveSerialWebOperations::OnWMSN(CMSGCmdBlk* blk) { OneRequest(blk, kSerialRequest); }

// Runs a whole operation from its OneRequestOp: ShapeStates handles the password phases and calls
// first, which sends the request; a later call with the reply writes the result. The progress text
// appears only if the request was queued.
void LocatorSaveSerialWebOperations::OneRequest(CMSGCmdBlk* blk, const OneRequestOp& r) {
    const ReplyOp& op = Op(r.cmd);
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    // The captured r refers to one of the two constants above, which outlive any block.
    const auto first = [this, &op, &r](CMSGCmdBlk* b) {
        ovDevice* device = b->m_pDevice;
        if (m_dlg.QueueRequest(b, op, r.kind, r.requestState, {r.type}, L"QUERY_SALT", r.failureId))
            m_dlg.SetStatusText(device, m_dlg.String(r.progressId));
    };
    if (m_dlg.ShapeStates(blk, op, first)) return;
    // A reply keeps requestState and a failure arrives one higher, so for the explicit save 4 and
    // 5 pass and anything else is dropped. Both end the same way, as the text depends on the
    // command state.
    if (blk->m_uState != r.requestState && blk->m_uState != r.requestState + 1) {
        delete blk;
        return;
    }
    ovDevice* device = blk->m_pDevice;
    m_dlg.SetStatusText(device, m_dlg.ResultText(*device, r.doneId, r.failureId, r.silentId));
    // Posted only on success, so a failed save does not take the device off the unsaved list
    // through this message.
    if (device->GetCmdState() == CMDSTATE_DONE) m_dlg.PostDevice(r.postOnDone, device);
    m_dlg.Restore(blk, false);
}

// ---- web page ----

void LocatorSaveSerialWebOperations::OnWMWebSite(CMSGCmdBlk* blk) {
    const ReplyOp& op = Op(CMD_WEBSITE);
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    // The request goes out only if ShapeTake accepts the device; on false nothing more is done
    // with the block here.
    switch (blk->m_uState) {
    case STATE_BEGIN:
        // No password phases: the address is a query, and the security word stays as it is.
        if (m_dlg.ShapeTake(blk, op)) m_dlg.QueueRequest(blk, op, REQ_QUERY, WEBSITE_QUERY, {kWebUrl}, L"BEGIN", 7180);
        break;
    case WEBSITE_QUERY:
    case WEBSITE_FAILED: OpenWebPage(blk); break;
    default: delete blk; break;
    }
}

void LocatorSaveSerialWebOperations::OpenWebPage(CMSGCmdBlk* blk) {
    // An address heard earlier serves when the device did not answer.
    ovDevice* device = blk->m_pDevice;
    const std::wstring url = device->GetWebUrl();
    const BYTE* mac = device->GetMac();
    // An empty address skips the check and leaves problem empty, which is why the condition below
    // tests both strings.
    const std::wstring problem = url.empty() ? std::wstring() : shell::WebAddressProblem(url);
    if (url.empty() || !problem.empty()) {
        if (!url.empty())
            TulLog(1, L"device[%02X-%02X-%02X-%02X-%02X-%02X] url not opened (%s): %s", mac[0], mac[1], mac[2], mac[3],
                   mac[4], mac[5], problem, shell::EscapeForLog(url));
        // A missing and a rejected address show the same text; only the log gives the reason for a
        // rejection.
        m_dlg.SetStatusText(device, m_dlg.String(7180));
    } else {
        m_dlg.SetStatusText(device, L"");
        shell::OpenPage(url);
        TulLog(2, L"device[%02X-%02X-%02X-%02X-%02X-%02X] url = %s.", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], url);
    }
    m_dlg.Restore(blk, false);
}
