#include "mainwnd/IpConfigOperation.h"

#include "app/CWarnDlg.h"
#include "core/base/TulLog.h"
#include "core/device/DeviceCredentials.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovMessages.h"
#include "dialogs/CIPCfgDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/ReplyOp.h"
#include "platform/mfc/AfxUi.h"
#include "platform/win32/Format.h"

#include <cstdint>
#include <iterator>

namespace {

// The state names of the log tags, after the operation's prefix.
constexpr const wchar_t* kStateNames[] = {
    L"",           L"BEGIN",      L"QUERY_CIPHER", L"QUERY_SALT", L"QUERY_ALL",  L"QUERY_DHCP", L"QUERY_IPV4",
    L"QUERY_MASK", L"QUERY_GW",   L"QUERY_DNS1",   L"QUERY_DNS2", L"QUERY_SYSN", L"QUERY_LOCT", L"SET_DHCP",
    L"SET_IPADDR", L"SET_DNS1",   L"SET_DNS2",     L"SET_SYSN",   L"SET_LOCT",   L"SET_SAVE",
};

std::wstring StateName(UINT state) { return state < std::size(kStateNames) ? kStateNames[state] : L""; }

// The IP values in the order every list of the operation is built, each with the state that
// reads it alone.
struct IpValue {
    odp_type_t tlv;
    UINT state;
};
constexpr IpValue kValues[] = {{6, 5}, {7, 6}, {8, 7}, {9, 8}, {10, 9}, {11, 10}, {22, 11}, {24, 12}};

// The set steps in the order they are tried: the groups that must be due, the name in the log
// tags, the TLVs. The address step needs the address and the mask; the gateway only travels
// with both.
struct SetStep {
    UINT state;
    IpCfgChangeMask groups;
    const wchar_t* name;
    OdpTypeList tlvs;
};
const SetStep kSetSteps[] = {
    {IPCONFIG_SET_DHCP, IPCFG_DHCP, L"SET_DHCP", {6}},
    {IPCONFIG_SET_IPADDR, IPCFG_IPV4 | IPCFG_MASK | IPCFG_GATEWAY, L"SET_IPADDR 3 TLV", {7, 8, 9}},
    {IPCONFIG_SET_IPADDR, IPCFG_IPV4 | IPCFG_MASK, L"SET_IPADDR 2 TLV", {7, 8}},
    {15, IPCFG_DNS1, L"SET_DNS1", {10}},
    {16, IPCFG_DNS2, L"SET_DNS2", {11}},
    {17, IPCFG_SYSNAME, L"SET_SYSN", {22}},
    {IPCONFIG_SET_LOCT, IPCFG_LOCATION, L"SET_LOCT", {24}},
};

// What a set step shows while queued, when the queue refuses it and by the reply's command
// state, and the message a success posts.
struct StepTexts {
    UINT queued, refused, success, failure, silent, posted;
};
constexpr StepTexts kDhcpTexts = {7114, 7116, 7115, 7116, 7117, 0};
constexpr StepTexts kStaticTexts = {7114, 7116, 7119, 7120, 7121, 0};
constexpr StepTexts kStepTexts[] = {
    {7122, 7124, 7123, 7124, 7125, WM_UPDATE_IP},        // 14
    {7130, 7132, 7131, 7132, 7133, 0},                   // 15
    {7134, 7136, 7135, 7136, 7137, 0},                   // 16
    {7138, 7140, 7139, 7140, 7141, WM_UPDATE_SYSNAME},   // 17
    {7142, 7144, 7143, 7144, 7145, WM_UPDATE_LOCATION},  // 18
    {7171, 7173, 7172, 7173, 7174, WM_REMOVE_UNSAVED},   // 19
};

// The mode step speaks of DHCP or of the static address by the setting the dialog stored.
const StepTexts& TextsOf(UINT state, const ovDevice& device) {
    if (state == IPCONFIG_SET_DHCP) return device.GetDhcpSetting() == 1 ? kDhcpTexts : kStaticTexts;
    return kStepTexts[state - IPCONFIG_SET_IPADDR];
}

// The change mask travels in the block's parameter word.
void* MaskParam(DWORD mask) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(mask)); }
DWORD MaskOf(const CMSGCmdBlk* blk) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(blk->m_pParam)); }

const ReplyOp& Reply() { return *FindReplyOp(CMD_IPCONFIG); }

// The button queues the first set step under its own name.
const ReplyOp& ButtonOp() {
    static const ReplyOp op = [] {
        ReplyOp button = Reply();
        button.handler = L"OnBtnIPCfg";
        return button;
    }();
    return op;
}

} // namespace

// ---- the button ----

void IpConfigOperation::OnBtnIPCfg() {
    ovController* controller = m_dlg.m_app.GetController();
    if (!controller) return;
    CMainListCtrl& list = m_dlg.m_listDevice;
    int ticked = 0, last = -1;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        if (list.GetCellImage(row, COL_CHECK) != 1) continue;
        ++ticked;
        last = row;
    }
    ovDevice* device = ticked == 1 ? list.GetRowDevice(last) : nullptr;
    if (!device) {
        CWarnDlg box(nullptr, 0);
        box.SetTitle(m_dlg.String(7108));
        box.SetMessage(m_dlg.String(7185));
        box.DoModal();
        return;
    }
    SetWaiting(true);
    CMSGCmdBlk* blk = NewBlock(device, REQ_QUERY);
    blk->m_uState = IPCONFIG_BEGIN;
    if (!controller->InsertReq(blk)) {
        TulLog(0, L"[OnBtnIPCfg] pBlk InsertReq failed");
        delete blk;
        SetWaiting(false);
        return;
    }
    auto* dialog = new CIPCfgDlg(&m_dlg);
    g_pIPCfgDlg = dialog;
    dialog->SetDevice(device);
    dialog->DoModal();
    const int result = dialog->GetResultCode();
    if (result == CIPCfgDlg::RESULT_APPLY || result == CIPCfgDlg::RESULT_APPLY_SAVE) StartSets(device, dialog->GetChangeMask());
    delete dialog;
    g_pIPCfgDlg = nullptr;
}

// ---- the reply ----

void IpConfigOperation::OnWMIPConfig(CMSGCmdBlk* blk) {
    TulLog(2, L"Entering OnWMIPConfig: State=%d", blk->m_uState);
    if (!blk->m_pDevice) {
        delete blk;
        return;
    }
    Dispatch(blk);
}

void IpConfigOperation::Dispatch(CMSGCmdBlk* blk) {
    const UINT state = blk->m_uState;
    if (state == IPCONFIG_BEGIN) {
        Begin(blk);
        return;
    }
    if (state > IPCONFIG_BEGIN && state < IPCONFIG_QUERY_LOCT && !DialogOpen(blk)) return;
    if (state == IPCONFIG_QUERY_CIPHER) {
        QueryCipher(blk);
    } else if (state == IPCONFIG_QUERY_SALT) {
        UpdateDeviceSalt(*blk->m_pDevice);
        QueryValues(blk);
    } else if (state == IPCONFIG_QUERY_ALL) {
        QueryAllReplied(blk);
    } else if (state < IPCONFIG_QUERY_LOCT) {
        // A single value's reply, whatever its command state: the next one.
        if (!QuerySingleValue(blk, state - IPCONFIG_QUERY_DHCP + 1)) EndChain(blk);
    } else if (state == IPCONFIG_QUERY_LOCT) {
        FillDialog(blk);
    } else if (state <= IPCONFIG_SET_SAVE) {
        StepReplied(blk);
    } else {
        delete blk;
    }
}

void IpConfigOperation::Begin(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    TakeDevice(device);
    device->SetPwdSecurity(kPwdSecurityUnknown);
    if (!device->IsSupport(43)) {
        blk->m_uState = IPCONFIG_QUERY_SALT;
        Dispatch(blk);
        return;
    }
    if (!QueryOne(blk, 43, IPCONFIG_QUERY_CIPHER)) EndReading(blk);
}

void IpConfigOperation::QueryCipher(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    if (PwdSecurityMode(device->GetPwdSecurity()) == 0) {
        QueryValues(blk);
        return;
    }
    if (!device->IsSupport(44)) {
        TulLog(0, L"%s not found SALT tlv", ReplyTag(Reply(), StateName(IPCONFIG_QUERY_CIPHER)));
        EndReading(blk);
        return;
    }
    if (!QueryOne(blk, 44, IPCONFIG_QUERY_SALT)) EndReading(blk);
}

void IpConfigOperation::QueryValues(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    blk->m_nCmdIndex = REQ_QUERY;
    blk->m_uState = IPCONFIG_QUERY_ALL;
    blk->m_TlvList.clear();
    device->Lock();
    for (const IpValue& value : kValues)
        if (device->IsSupport(value.tlv)) blk->m_TlvList.push_back(value.tlv);
    device->Unlock();
    device->SetCmdState(CMDSTATE_PENDING);
    if (!m_dlg.ShapeQueue(blk, Reply(), StateName(IPCONFIG_QUERY_SALT))) EndReading(blk);
}

void IpConfigOperation::QueryAllReplied(CMSGCmdBlk* blk) {
    const ovDevice* device = blk->m_pDevice;
    const int state = device->GetCmdState();
    if (!device->HasAnyReceived() && (state == CMDSTATE_PENDING || state == CMDSTATE_WAIT_REBOOT)) {
        // Nothing ever came from the device: say so, then close the dialog as its Cancel does.
        EndReading(blk);
        m_dlg.ShowError(7109, 7226);
        if (g_pIPCfgDlg) g_pIPCfgDlg->Cancel();
        return;
    }
    if (state == CMDSTATE_ERROR || state == CMDSTATE_AUTH_ERROR) {
        // The device refused the values together: each one once on its own.
        if (!QuerySingleValue(blk, 0)) EndReading(blk);
        return;
    }
    FillDialog(blk);
}

bool IpConfigOperation::QuerySingleValue(CMSGCmdBlk* blk, size_t from) {
    for (size_t i = from; i < std::size(kValues); ++i)
        if (blk->m_pDevice->IsSupport(kValues[i].tlv)) return QueryOne(blk, kValues[i].tlv, kValues[i].state);
    return false;
}

bool IpConfigOperation::QueryOne(CMSGCmdBlk* blk, odp_type_t tlv, UINT state) {
    const UINT replied = blk->m_uState;
    SetBlkRequest(blk, REQ_QUERY, tlv);
    blk->m_uState = state;
    return m_dlg.ShapeQueue(blk, Reply(), StateName(replied));
}

void IpConfigOperation::TakeDevice(ovDevice* device) {
    device->SetBusy();
    device->ClearLiveness();
    m_dlg.SendMessage(WM_SET_BUSY, reinterpret_cast<WPARAM>(device), 0);
}

CMSGCmdBlk* IpConfigOperation::NewBlock(ovDevice* device, int kind) {
    auto* blk = new CMSGCmdBlk;
    blk->m_nCmdBlk = CMD_IPCONFIG;
    blk->m_nCmdIndex = kind;
    blk->m_uMsgId = WM_IPCONFIG;
    blk->m_pDevice = device;
    return blk;
}

void IpConfigOperation::SetWaiting(bool waiting) {
    m_dlg.m_bBusy = waiting ? 1 : 0;
    AfxSetCursorTarget(&m_dlg);
    SetCursor(LoadCursor(nullptr, waiting ? IDC_WAIT : IDC_ARROW));
}

void IpConfigOperation::EndReading(CMSGCmdBlk* blk) {
    SetWaiting(false);
    m_dlg.Restore(blk, false);
}

void IpConfigOperation::FillDialog(CMSGCmdBlk* blk) {
    SetWaiting(false);
    delete blk;
    if (g_pIPCfgDlg) g_pIPCfgDlg->RefreshFromDevice();
}

void IpConfigOperation::EndChain(CMSGCmdBlk* blk) {
    EndReading(blk);
    if (g_pIPCfgDlg) g_pIPCfgDlg->RefreshFromDevice();
}

bool IpConfigOperation::DialogOpen(CMSGCmdBlk* blk) {
    if (g_pIPCfgDlg) return true;
    EndReading(blk);
    return false;
}

// ---- the set steps ----

void IpConfigOperation::StartSets(ovDevice* device, DWORD mask) {
    TakeDevice(device);
    CMSGCmdBlk* blk = NewBlock(device, REQ_SET);
    blk->m_pParam = MaskParam(mask);
    // Nothing to send: the device goes back at once.
    if (!QueueNextStep(blk, ButtonOp(), 0)) m_dlg.Restore(blk, false);
}

void IpConfigOperation::StepReplied(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    const UINT state = blk->m_uState;
    const StepTexts& texts = TextsOf(state, *device);
    m_dlg.SetStatusText(device, m_dlg.ResultText(*device, texts.success, texts.failure, texts.silent));
    const bool done = device->GetCmdState() == CMDSTATE_DONE;
    if (done && texts.posted) m_dlg.PostDevice(texts.posted, device);
    if (state == IPCONFIG_SET_SAVE) {
        // Saved or not, the chain ends here; a failed save leaves the save mode as it was.
        m_dlg.Restore(blk, true);
    } else if (!done) {
        // The first failure ends the chain: nothing later is sent, saved or marked.
        m_dlg.Restore(blk, false);
    } else if (state == IPCONFIG_SET_LOCT) {
        SaveDecision(blk);
    } else if (!QueueNextStep(blk, Reply(), state)) {
        // The last due group came before the location: no save, no unsaved mark.
        m_dlg.Restore(blk, true);
    }
}

void IpConfigOperation::SaveDecision(CMSGCmdBlk* blk) {
    ovDevice* device = blk->m_pDevice;
    if (device->IsApplyAndSave()) {
        const std::wstring tag = FormatW(L"%s %s_%s", StateName(IPCONFIG_SET_LOCT), Reply().prefix, StateName(IPCONFIG_SET_SAVE));
        QueueStep(blk, Reply(), IPCONFIG_SET_SAVE, {34}, tag);
        return;
    }
    // Apply, or a save mode cleared meanwhile by another save: what was applied is not saved.
    if (!device->IsUnsaved()) m_dlg.PostDevice(WM_ADD_UNSAVED, device);
    m_dlg.Restore(blk, true);
}

bool IpConfigOperation::QueueNextStep(CMSGCmdBlk* blk, const ReplyOp& op, UINT after) {
    const DWORD mask = MaskOf(blk);
    for (const SetStep& step : kSetSteps) {
        if (step.state <= after || !IsIpCfgDue(mask, step.groups)) continue;
        // From the mode step and the button the tag names only the next step; later, both.
        const bool both = after > IPCONFIG_SET_DHCP;
        const std::wstring tag = both ? FormatW(L"%s %s_%s", StateName(after), op.prefix, step.name) : std::wstring(step.name);
        QueueStep(blk, op, step.state, step.tlvs, tag);
        return true;
    }
    return false;
}

void IpConfigOperation::QueueStep(CMSGCmdBlk* blk, const ReplyOp& op, UINT state, const OdpTypeList& tlvs,
                                  const std::wstring& tagState) {
    ovDevice* device = blk->m_pDevice;
    const StepTexts& texts = TextsOf(state, *device);
    if (m_dlg.QueueRequest(blk, op, REQ_SET, state, tlvs, tagState, texts.refused))
        m_dlg.SetStatusText(device, m_dlg.String(texts.queued));
}
