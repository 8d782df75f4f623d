/*
 * Shows one device's IP settings, checks what the user enters and writes it into the device record
 * along with a mask of the groups to send. FillFromDevice runs twice, from OnInitDialog with what
 * the record already holds and from RefreshFromDevice after the device was read; Confirm refuses
 * until the IP address field has counted both fills. The m_fields table ties each address control
 * to its TLV, mask bit and accessors, so filling, enabling and writing are loops over it. The
 * record keeps addresses in network byte order, while the controls and the checks work in host
 * order.
 */
#include "dialogs/CIPCfgDlg.h"

#include "app/CLangHelper.h"
#include "core/device/ovDevice.h"
#include "dialogs/DeviceColumns.h"
#include "platform/mfc/AfxUi.h"
#include "platform/win32/TextCodec.h"

#include <arpa/inet.h>

CIPCfgDlg* g_pIPCfgDlg = nullptr;

namespace {
constexpr UINT IDC_APPLY_SAVE = 4010;
constexpr UINT IDC_IPV4_MODE = 4039;
constexpr odp_type_t kTlvDhcp = 6, kTlvIpv4 = 7, kTlvMask = 8, kTlvGateway = 9, kTlvDns1 = 10, kTlvDns2 = 11;
constexpr odp_type_t kTlvSysName = 22, kTlvLocation = 24;
constexpr int kSysNameLimit = 64;
constexpr int kLocationLimit = 32;
// The two mode values double as list positions: InitControls inserts static first and DHCP second,
// and FillFromDevice hands the device's setting straight to SetCurSel. Changing the order of
// insertion would select the wrong row.
constexpr int kModeStatic = 0;
constexpr int kModeDhcp = 1;
constexpr int kFieldLeft = 160, kFieldWidth = 219, kRowHeight = 23;
constexpr int kAddressTop[5] = {128, 160, 192, 224, 256};
constexpr UINT kAddressLabels[5] = {7066, 7067, 7068, 7069, 7070};

using Setter = void (ovDevice::*)(DWORD);
// The parameter type picks the DWORD overload where a setter's name has several, which a bare
// member pointer could not do inside the braces of m_fields.
constexpr Setter Set(void (ovDevice::*f)(DWORD)) { return f; }

// The mask is one run of one-bits from the top bit.
bool IsContiguous(DWORD mask) {
    const DWORD hosts = ~mask;
    return mask != 0 && (hosts & (hosts + 1)) == 0;
}
}  // namespace

BEGIN_MESSAGE_MAP(CIPCfgDlg, ovOperationDlg)
    ON_WM_SETCURSOR()
    ON_BN_CLICKED(IDC_APPLY_SAVE, &CIPCfgDlg::OnBtnSave)
    ON_CBN_SELCHANGE(IDC_IPV4_MODE, &CIPCfgDlg::OnSelchangeIPv4Mode)
END_MESSAGE_MAP()

CIPCfgDlg::CIPCfgDlg(CWnd* parent)
    : ovOperationDlg(1003, parent, Background::Framed, true),
      m_fields{{&m_ipAddress, kTlvIpv4, IPCFG_IPV4, &ovDevice::GetIPv4Address, Set(&ovDevice::SetIPv4Address)},
               {&m_ipMask, kTlvMask, IPCFG_MASK, &ovDevice::GetNetmask, Set(&ovDevice::SetNetmask)},
               {&m_ipGateway, kTlvGateway, IPCFG_GATEWAY, &ovDevice::GetGateway, Set(&ovDevice::SetGateway)},
               {&m_ipDns1, kTlvDns1, IPCFG_DNS1, &ovDevice::GetDns1, Set(&ovDevice::SetDns1)},
               {&m_ipDns2, kTlvDns2, IPCFG_DNS2, &ovDevice::GetDns2, Set(&ovDevice::SetDns2)}} {}

bool CIPCfgDlg::Supports(odp_type_t tlv) const { return m_pDevice && m_pDevice->IsSupport(tlv); }

void CIPCfgDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4045, m_stMode);
    DDX_Control(dx, IDC_IPV4_MODE, m_cbMode);
    // The control IDs run on in the order of m_fields: labels from 4046, address fields from 4040.
    // A new table row has to keep both runs in step.
    for (int i = 0; i < 5; ++i) {
        DDX_Control(dx, 4046 + i, m_stAddress[i]);
        DDX_Control(dx, 4040 + i, *m_fields[i].ctrl);
    }
    DDX_Control(dx, 4053, m_stSysName);
    DDX_Control(dx, 4054, m_stLocation);
    DDX_Control(dx, 4051, m_edSysName);
    DDX_Control(dx, 4052, m_edLocation);
    DDX_Control(dx, 4024, m_edPassword);
    DDX_Control(dx, 4036, m_grpConfig);
    DDX_Control(dx, 4037, m_grpInfo);
    DDX_Control(dx, 4038, m_grpPassword);
    DDX_Control(dx, IDC_APPLY_SAVE, m_btnSave);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, 4051, m_strSysName);
    DDX_Text(dx, 4052, m_strLocation);
    DDX_Text(dx, 4024, m_strPassword);
}

BOOL CIPCfgDlg::OnInitDialog() {
    InitFrame(7009);
    PlaceGroup(m_grpConfig, CRect(25, 74, 442, 294), 7060);
    PlaceGroup(m_grpInfo, CRect(25, 316, 442, 406), 7061);
    PlaceGroup(m_grpPassword, CRect(25, 436, 442, 491), 7062);
    PlaceText(m_stMode, CRect(25, 96, 160, 119), 7065, 0);
    PlaceWithDialogFont(m_cbMode, CRect(kFieldLeft, 96, kFieldLeft + kFieldWidth, 96 + kRowHeight));
    m_cbMode.EnableWindow(Supports(kTlvDhcp));
    for (int i = 0; i < 5; ++i) {
        const int top = kAddressTop[i];
        PlaceText(m_stAddress[i], CRect(25, top, 160, top + kRowHeight), kAddressLabels[i], 0);
        PlaceWithDialogFont(*m_fields[i].ctrl, CRect(kFieldLeft, top, kFieldLeft + kFieldWidth, top + kRowHeight));
    }
    // Sets a state by TLV support before the first fill, because FillFromDevice leaves the
    // enabling alone when the device's mode is neither static nor DHCP.
    EnableAddresses(true);
    PlaceText(m_stSysName, CRect(25, 336, 160, 359), 7071, 0);
    PlaceText(m_stLocation, CRect(25, 368, 160, 391), 7072, 0);
    PlaceWithDialogFont(m_edSysName, CRect(kFieldLeft, 336, kFieldLeft + kFieldWidth, 359));
    PlaceWithDialogFont(m_edLocation, CRect(kFieldLeft, 368, kFieldLeft + kFieldWidth, 391));
    m_edSysName.EnableWindow(Supports(kTlvSysName));
    m_edLocation.EnableWindow(Supports(kTlvLocation));
    PlaceWithDialogFont(m_edPassword, CRect(40, 456, 379, 479));
    // The limit holds for typing only. A longer text that the program sets from the record stays
    // whole, which is why CheckText measures the length again.
    m_edSysName.LimitText(kSysNameLimit);
    m_edLocation.LimitText(kLocationLimit);
    PlaceButtonRow({{&m_btnCancel, 7030}, {&m_btnOK, 7028}, {&m_btnSave, 7027, true}});
    if (!Supports(kTlvExplicitSave)) m_btnSave.ShowWindow(SW_HIDE);
    InitControls();
    m_strPassword = m_pDevice ? CString(m_pDevice->GetPassword()) : CString();
    SetWaiting(true);
    UpdateData(FALSE);
    return TRUE;
}

void CIPCfgDlg::InitControls() {
    m_cbMode.ResetContent();
    m_cbMode.SetFont(m_pFont, TRUE);
    m_cbMode.SetItemData(m_cbMode.InsertString(-1, CLangHelper::Text(7064)), kModeStatic);
    m_cbMode.SetItemData(m_cbMode.InsertString(-1, CLangHelper::Text(7063)), kModeDhcp);
    FillFromDevice();
}

void CIPCfgDlg::FillFromDevice() {
    if (!m_pDevice) return;
    const DWORD dhcp = m_pDevice->GetDhcpSetting();
    // Any other setting clears the selection. SelectedMode then gives -1, and Confirm writes no
    // mode.
    m_cbMode.SetCurSel(dhcp == kModeStatic || dhcp == kModeDhcp ? static_cast<int>(dhcp) : -1);
    // One set or clear per field: each fill is one change notification of the IP address field.
    for (const AddressField& f : m_fields) {
        const DWORD value = (m_pDevice->*f.get)();
        if (value == kIPv4Unknown) f.ctrl->ClearAddress();
        else f.ctrl->SetAddress(static_cast<DWORD>(ntohl(value)));
    }
    m_strSysName = CString(m_pDevice->GetSystemName());
    m_strLocation = CString(m_pDevice->GetLocation());
    const int mode = SelectedMode();
    if (mode == kModeDhcp) {
        for (const AddressField& f : m_fields) f.ctrl->EnableWindow(FALSE);
    } else if (mode >= 0) {
        EnableAddresses(true);
    }
}

// This is the second fill the gate waits for. FillFromDevice puts the name and location into
// members only, so UpdateData(FALSE) has to follow to show them.
void CIPCfgDlg::RefreshFromDevice() {
    SetWaiting(false);
    FillFromDevice();
    UpdateData(FALSE);
}

void CIPCfgDlg::SetWaiting(bool waiting) {
    // OnSetCursor reads this flag: Windows asks for the cursor again as the mouse moves, so the
    // single SetCursor call below would not last.
    m_nBusy = waiting ? 1 : 0;
    for (const AddressField& f : m_fields) f.ctrl->SetReadOnly(waiting);
    AfxSetCursorTarget(this);
    SetCursor(LoadCursor(nullptr, waiting ? IDC_WAIT : IDC_ARROW));
}

int CIPCfgDlg::SelectedMode() const {
    const int sel = m_cbMode.GetCurSel();
    return sel == CB_ERR ? -1 : static_cast<int>(m_cbMode.GetItemData(sel));
}

void CIPCfgDlg::EnableAddresses(bool ipNeedsMask) {
    for (const AddressField& f : m_fields) {
        bool on = Supports(f.tlv);
        // With ipNeedsMask a device that has TLV 7 but not TLV 8 keeps its IP address field
        // disabled, matching CheckAddresses, which checks an address only together with a mask.
        if (f.tlv == kTlvIpv4 && ipNeedsMask) on = on && Supports(kTlvMask);
        f.ctrl->EnableWindow(on);
    }
}

void CIPCfgDlg::OnSelchangeIPv4Mode() {
    const int mode = SelectedMode();
    if (mode < 0) return;
    if (mode == kModeDhcp) {
        for (const AddressField& f : m_fields) f.ctrl->EnableWindow(FALSE);
    } else {
        EnableAddresses(false);
    }
}

BOOL CIPCfgDlg::OnSetCursor(CWnd*, UINT, UINT) {
    if (m_nBusy == 1) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return TRUE;
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    Default();
    return TRUE;
}

DWORD CIPCfgDlg::Address(const ovCIPAddressCtrl& ctrl) const {
    // Starts at zero so that the result is defined even if the control writes nothing.
    DWORD value = 0;
    ctrl.GetAddress(value);
    return value;
}

bool CIPCfgDlg::CheckAddresses() {
    if (SelectedMode() == kModeDhcp) return true;
    // All three are in host order, so the first part of the address is the top byte. The checks
    // run from the network part to the host part, and the first failure ends them with one
    // warning.
    const DWORD address = Address(m_ipAddress), mask = Address(m_ipMask), gateway = Address(m_ipGateway);
    const bool withAddress = Supports(kTlvIpv4) && Supports(kTlvMask);
    if (withAddress && (address & mask) == 0) {
        ShowWarning(7108, CLangHelper::Text(7214), 2);
        return false;
    }
    if (Supports(kTlvMask) && !IsContiguous(mask)) {
        ShowWarning(7108, CLangHelper::Text(7215));
        return false;
    }
    if (withAddress && (address & ~mask) == 0) {
        ShowWarning(7108, CLangHelper::Text(7216), 2);
        return false;
    }
    if (withAddress && Supports(kTlvGateway) && !m_ipGateway.IsBlank() && gateway != 0 &&
        (address & mask) != (gateway & mask)) {
        ShowWarning(7108, CLangHelper::Text(7212));
        return false;
    }
    // The field keeps its first number within 1..223 while typed, but a blank first part reads 0.
    const int first = static_cast<int>(address >> 24);
    if (withAddress && (first < 1 || first > 223)) {
        ShowWarning(7108, CLangHelper::TextFormat(7213, first));
        return false;
    }
    return true;
}

bool CIPCfgDlg::CheckText(const CString& text, odp_type_t tlv, int limit, UINT nameId) {
    if (!Supports(tlv)) return true;
    // Still the device's own text at this point, since TakeText overwrites it only after all
    // checks have passed.
    const std::wstring current = tlv == kTlvSysName ? m_pDevice->GetSystemName() : m_pDevice->GetLocation();
    if (text::Utf16Length(text.str()) > static_cast<size_t>(limit)) {
        // A longer text the device holds may stay as it is; the user may not make one.
        if (text.str() == current) return true;
        ShowWarning(7108, CLangHelper::TextFormatMessage(7223, CLangHelper::Text(nameId), limit));
        return false;
    }
    // The device texts are 8-bit: the request could not carry this one.
    if (!text::ToLatin1(text.str())) {
        ShowWarning(nameId, CLangHelper::Text(7235));
        return false;
    }
    return true;
}

void CIPCfgDlg::TakeText(const CString& text, odp_type_t tlv, IpCfgChangeMask bit) {
    if (!Supports(tlv)) return;
    // The marker goes in with every bit because IsIpCfgDue asks for both. For a device that
    // supports all values, static mode ends with 0x40FF and DHCP with 0x40C1, the addresses left
    // out.
    m_nChangeMask |= IPCFG_MARKER | bit;
    if (tlv == kTlvSysName) m_pDevice->SetSystemName(text.str());
    else m_pDevice->SetLocation(text.str());
}

void CIPCfgDlg::Confirm(bool save) {
    if (!IsGateOpen() || !m_pDevice) return;
    UpdateData(TRUE);
    if (!IsLongEnough(m_strPassword, 7189) || !IsSendable(m_strPassword)) return;
    // Every check comes before the record changes: a refusal leaves it as the device has it.
    if (!CheckAddresses()) return;
    if (!CheckText(m_strSysName, kTlvSysName, kSysNameLimit, 7021)) return;
    if (!CheckText(m_strLocation, kTlvLocation, kLocationLimit, 7022)) return;
    // The same text goes into both passwords, so applying an IP configuration does not ask for a
    // different one.
    m_pDevice->SetPassword(m_strPassword.str());
    m_pDevice->SetNewPassword(m_strPassword.str());
    m_nChangeMask = 0;
    // Stays true without a selected mode, so the addresses are then written although no mode is.
    // Only DHCP on a device that supports TLV 6 turns it off.
    bool staticAddresses = true;
    const int mode = SelectedMode();
    if (Supports(kTlvDhcp) && mode >= 0) {
        m_nChangeMask |= IPCFG_MARKER | IPCFG_DHCP;
        m_pDevice->SetDhcpSetting(static_cast<DWORD>(mode));
        if (mode == kModeDhcp) staticAddresses = false;
    }
    for (const AddressField& f : m_fields) {
        if (!Supports(f.tlv) || !staticAddresses) continue;
        m_nChangeMask |= IPCFG_MARKER | f.bit;
        (m_pDevice->*f.set)(static_cast<DWORD>(htonl(Address(*f.ctrl))));
    }
    TakeText(m_strSysName, kTlvSysName, IPCFG_SYSNAME);
    TakeText(m_strLocation, kTlvLocation, IPCFG_LOCATION);
    // A plain Apply leaves the save mode of a device with unsaved changes as it is; overwriting it
    // with SAVEMODE_APPLY would lose that state.
    if (save) m_pDevice->SetSaveMode(m_pDevice->IsUnsaved() ? SAVEMODE_UNSAVED_APPLY_SAVE : SAVEMODE_APPLY_SAVE);
    else if (!m_pDevice->IsUnsaved()) m_pDevice->SetSaveMode(SAVEMODE_APPLY);
    m_nResult = save ? RESULT_APPLY_SAVE : RESULT_APPLY;
    CDialog::OnOK();
}

void CIPCfgDlg::OnOK() { Confirm(false); }

void CIPCfgDlg::OnBtnSave() { Confirm(true); }

void CIPCfgDlg::Abandon() {
    // Cleared before the dialog ends, so nothing that still runs in it can reach the device, and
    // Supports answers false from here on.
    m_pDevice = nullptr;
    EndDialog(IDCANCEL);
}

void CIPCfgDlg::OnCancel() {
    // Before the values arrive only the reading, once it has let the device go, opens the way.
    if (!IsGateOpen() && m_pDevice && m_pDevice->IsBusy()) return;
    // Only this path releases the device; Confirm ends the dialog without doing so.
    if (m_pDevice) ReleaseDevice(m_pDevice);
    m_nResult = RESULT_CANCEL;
    CDialog::OnCancel();
}
