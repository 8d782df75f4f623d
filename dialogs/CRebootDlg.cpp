/*
 * Lays out a device list with one password field and, on OK, gives that password to the listed
 * devices. OnInitDialog fills the list, then shows the password HeadPassword returns. DDX_Text
 * ties m_strPassword to the field, so UpdateData(FALSE) shows it and UpdateData(TRUE) reads it
 * back.
 */
#include "dialogs/CRebootDlg.h"

#include "core/device/ovDevice.h"
#include "platform/mfc/AfxUi.h"

namespace {
constexpr int kWidths[] = {55, 107, 107, 135, 96, 105, 114};
}

CRebootDlg::CRebootDlg(CWnd* parent)
    : ovDeviceListDlg(1007, parent, Background::Framed, true, m_listDevice, kWidths) {}

CSize CRebootDlg::WindowSize() const {
    // 144 and 192 dpi, which are 150 and 200 percent scaling, get 18 units more height than the
    // other settings.
    const int dpi = AfxGetDpi();
    return CSize(680, dpi == 144 || dpi == 192 ? 515 : 497);
}

void CRebootDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4055, m_stTitle);
    DDX_Control(dx, 4056, m_listDevice);
    DDX_Control(dx, 4057, m_grpPassword);
    DDX_Control(dx, 4024, m_edPassword);
    DDX_Control(dx, 4108, m_stApplyAll);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, 4024, m_strPassword);
}

BOOL CRebootDlg::OnInitDialog() {
    InitFrame(7011);
    PlaceText(m_stTitle, CRect(25, 59, 638, 89), 7073, 1);
    InitListColumns();
    m_listDevice.MoveWindow(CRect(25, 89, 638, 299), TRUE);
    PlacePasswordGroup(m_grpPassword, CRect(25, 324, 638, 404), 7074, m_edPassword, CRect(40, 349, 398, 372), m_stApplyAll,
                       CRect(40, 379, 398, 394));
    PlaceButtonRow({{&m_btnCancel, 7030}, {&m_btnOK, 7029}});
    RefillDeviceList();
    TakeDevices();
    m_strPassword = HeadPassword();
    UpdateData(FALSE);
    return TRUE;
}

void CRebootDlg::OnOK() {
    UpdateData(TRUE);
    // Both checks must pass before a device is written; a failed one leaves the dialog open and
    // the devices unchanged.
    if (!IsLongEnough(m_strPassword, 7189) || !IsSendable(m_strPassword)) return;
    // The reboot authenticates with the current password only; the new one stays as it was.
    for (ovDevice* device : m_lstDevice) device->SetPassword(m_strPassword.str());
    CDialog::OnOK();
}

void CRebootDlg::OnCancel() {
    ReleaseDevices();
    CDialog::OnCancel();
}
