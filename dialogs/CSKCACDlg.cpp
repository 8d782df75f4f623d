/*
 * Builds the discovery toggles from what the added devices support and turns the user's choice
 * into flags on the devices. AddDevice gathers the mode bits, which then decide the toggles shown,
 * the window height and the switches OnOK writes, so devices must be added before the dialog
 * opens. The toggles post WM_TOGGLE_CHANGED, and OnToggleChanged enables OK while a visible one
 * differs from its initial state. OnOK then writes the password, flags and pending marks.
 */
#include "dialogs/CSKCACDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "core/device/ovDevice.h"

namespace {
constexpr UINT IDC_CLOUD = 4111;
constexpr UINT IDC_CONTROLLER = 4112;
constexpr int kFirstToggleTop = 128;
constexpr int kToggleStep = 26;
constexpr int kWidths[] = {55, 130, 130, 107, 150};
}

BEGIN_MESSAGE_MAP(CSKCACDlg, ovDeviceListDlg)
    ON_MESSAGE(WM_TOGGLE_CHANGED, &CSKCACDlg::OnToggleChanged)
END_MESSAGE_MAP()

CSKCACDlg::CSKCACDlg(CWnd* parent)
    : ovDeviceListDlg(1006, parent, Background::Framed, false, m_listDevice, kWidths) {}

// The mode is the union over the added devices: one that supports cloud and another that supports
// controller discovery give 1 | 2 = 3, so both toggles appear.
BOOL CSKCACDlg::AddDevice(ovDevice* device) {
    ovDeviceListDlg::AddDevice(device);
    if (device->IsSupport(kTlvSkyvane)) m_nMode |= kModeCloud;
    if (device->IsSupport(kTlvAcDiscovery)) m_nMode |= kModeController;
    return TRUE;
}

void CSKCACDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4055, m_stTitle);
    DDX_Control(dx, 4113, m_listDevice);
    DDX_Control(dx, IDC_CLOUD, m_btnCloud);
    DDX_Control(dx, IDC_CONTROLLER, m_btnController);
    DDX_Control(dx, 4114, m_grpPassword);
    DDX_Control(dx, 4110, m_edPassword);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, 4108, m_stNote);
    DDX_Text(dx, 4110, m_strPassword);
}

// State 5 doubles as "no supporting device seen yet". Devices without the TLV are skipped, so on,
// unsupported, on gives 2, while on, off gives 2 and then 3, which ends the loop with 4.
int CSKCACDlg::InitialState(odp_type_t tlv) const {
    int state = 5;
    for (ovDevice* device : m_lstDevice) {
        if (!device->IsSupport(tlv)) continue;
        const bool on = tlv == kTlvSkyvane ? device->IsSkyvaneOn() : device->IsAcDiscoveryOn();
        const int own = on ? 2 : 3;
        if (state == 5) state = own;
        else if (own != state) return 4;
    }
    return state;
}

// SetInitialState also resets the current state, so a toggle placed here counts as unchanged. It
// reads m_lstDevice, which must already hold the devices.
void CSKCACDlg::PlaceToggle(CTransParentButtonII& toggle, int top, UINT textId, odp_type_t tlv) {
    toggle.MoveWindow(CRect(25, top, 285, top + 16), TRUE);
    toggle.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    toggle.SetWindowText(CLangHelper::Text(textId));
    toggle.ShowWindow(SW_SHOW);
    toggle.SetInitialState(InitialState(tlv));
}

BOOL CSKCACDlg::OnInitDialog() {
    InitFrame(7010);
    PlaceText(m_stTitle, CRect(25, 68, 505, 118), 7257, 0);
    int lastRow = kFirstToggleTop;
    switch (m_nMode) {
    case kModeCloud:
        PlaceToggle(m_btnCloud, kFirstToggleTop, 7256, kTlvSkyvane);
        m_btnController.ShowWindow(SW_HIDE);
        break;
    case kModeController:
        m_btnCloud.ShowWindow(SW_HIDE);
        PlaceToggle(m_btnController, kFirstToggleTop, 7265, kTlvAcDiscovery);
        break;
    case kModeCloud | kModeController:
        PlaceToggle(m_btnCloud, kFirstToggleTop, 7256, kTlvSkyvane);
        lastRow += kToggleStep;
        PlaceToggle(m_btnController, lastRow, 7265, kTlvAcDiscovery);
        break;
    default:
        // Nothing to switch: no toggle, and OK stays disabled.
        m_btnCloud.ShowWindow(SW_HIDE);
        m_btnController.ShowWindow(SW_HIDE);
        break;
    }
    // The rest of the layout hangs from the last toggle. With one toggle the list starts at 128 +
    // 36 = 164; with two, at 154 + 36 = 190. These 26 units are also the difference between the
    // two heights in WindowSize.
    const int top = lastRow + 36;
    InitListColumns();
    m_listDevice.MoveWindow(CRect(25, top, 638, top + 203), TRUE);
    PlacePasswordGroup(m_grpPassword, CRect(25, top + 213, 640, top + 285), 7080, m_edPassword,
                       CRect(40, top + 233, 398, top + 257), m_stNote, CRect(40, top + 260, 40 + 358, top + 260 + 24));
    PlaceButtonRow({{&m_btnCancel, 7030}, {&m_btnOK, 7029}});
    // OK stays disabled until a toggle message reports a difference, so the dialog cannot be
    // confirmed without a change.
    m_btnOK.EnableWindow(FALSE);
    RefillDeviceList();
    TakeDevices();
    // Pending marks from an earlier run are cleared here, so that after OK they stand just for
    // switches changed in this dialog.
    for (ovDevice* device : m_lstDevice) {
        device->SetSkyvanePending(0);
        device->SetAcDiscoveryPending(0);
    }
    m_strPassword = HeadPassword();
    UpdateData(FALSE);
    return TRUE;
}

void CSKCACDlg::InitImageLists() {
    ovDeviceListDlg::InitImageLists();
    m_listDevice.InitDiscoveryImages();
}

// The result is worked out afresh on each message, so clicking a toggle round to its initial state
// disables OK again unless the other one still differs.
LRESULT CSKCACDlg::OnToggleChanged(WPARAM, LPARAM) {
    const bool changed = (m_btnCloud.IsWindowVisible() && IsChanged(m_btnCloud)) ||
                         (m_btnController.IsWindowVisible() && IsChanged(m_btnController));
    m_btnOK.EnableWindow(changed ? TRUE : FALSE);
    return 0;
}

void CSKCACDlg::OnOK() {
    UpdateData(TRUE);
    if (!IsLongEnough(m_strPassword, 7189) || !IsSendable(m_strPassword)) return;
    // Every listed device gets the switches of the mode, also one that does not support them:
    // its reply handler reports that.
    for (ovDevice* device : m_lstDevice) {
        device->SetPassword(m_strPassword.str());
        device->SetNewPassword(m_strPassword.str());
        if (m_nMode & kModeCloud) {
            device->SaveSkyvane();
            if (IsChanged(m_btnCloud)) {
                // A changed toggle is in state 0 or 1, since the other states are initial ones.
                // State 1 means off and writes 0; state 0 means on and writes 1. From a mixed
                // start (4), one click gives state 0 and turns the switch on for the listed
                // devices.
                device->SetSkyvane(m_btnCloud.GetState() == 1 ? 0 : 1);
                device->SetSkyvanePending(1);
            }
        }
        if (m_nMode & kModeController) {
            device->SaveAcDiscovery();
            if (IsChanged(m_btnController)) {
                device->SetAcDiscovery(m_btnController.GetState() == 1 ? 0 : 1);
                // The text is derived from the device's own flag, so this must come after
                // SetAcDiscovery.
                device->SetAcDiscoveryText(std::wstring_view(device->IsAcDiscoveryOn() ? L"auto" : L"disable"));
                device->SetAcDiscoveryPending(1);
            }
        }
    }
    CDialog::OnOK();
}

void CSKCACDlg::OnCancel() {
    ReleaseDevices();
    CDialog::OnCancel();
}
