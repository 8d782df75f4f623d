/*
 * Asks for the password of the listed devices, one at a time or for all the rest at once. m_nPos
 * is the current device: OK writes the password and moves it forward, while Ignore releases the
 * device and removes it from the list. ShowNextOrClose then shows the device at m_nPos or ends the
 * dialog. Every ending here is IDOK, so the devices left in the list are the result, and that list
 * can be empty.
 */
#include "dialogs/CPwdDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "dialogs/DeviceColumns.h"

namespace {
constexpr UINT IDC_IGNORE = 5;
const CRect kApplyAllRect(130, 194, 633, 209);
}

BEGIN_MESSAGE_MAP(CPwdDlg, ovOperationDlg)
    ON_BN_CLICKED(IDC_IGNORE, &CPwdDlg::OnBtnIgnore)
END_MESSAGE_MAP()

CPwdDlg::CPwdDlg(CWnd* parent) : ovOperationDlg(1005, parent, Background::WithPicture, false) {}

BOOL CPwdDlg::AddDevice(ovDevice* device) {
    // Counts the calls, including those the base class turns down.
    ++m_nAdded;
    return ovOperationDlg::AddDevice(device);
}

void CPwdDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4055, m_stTitle);
    DDX_Control(dx, 4076, m_stDevice);
    DDX_Control(dx, 4080, m_stPassword);
    DDX_Control(dx, 4024, m_edPassword);
    DDX_Control(dx, 4097, m_chkApplyAll);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDC_IGNORE, m_btnIgnore);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, 4024, m_strPassword);
}

BOOL CPwdDlg::OnInitDialog() {
    InitFrame(7010);
    PlaceText(m_stTitle, CRect(130, 66, 440, 106), 7081, 0);
    m_nPos = 0;
    PlaceText(m_stDevice, CRect(130, 106, 440, 156), 0, 0);
    ShowDeviceLine();
    PlaceText(m_stPassword, CRect(130, 156, 195, 179), 7083, 0);
    PlaceWithDialogFont(m_edPassword, CRect(200, 156, 419, 179));
    m_chkApplyAll.MoveWindow(kApplyAllRect, TRUE);
    m_chkApplyAll.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    m_chkApplyAll.SetWindowText(CLangHelper::Text(7084));
    m_chkApplyAll.ShowWindow(HasSeveralDevices() ? SW_SHOW : SW_HIDE);
    m_chkApplyAll.SetCheck(BST_CHECKED);
    PlaceButtonRow({{&m_btnCancel, 7030}, {&m_btnIgnore, 7034}, {&m_btnOK, 7029}});
    TakeDevices();
    m_strPassword = HeadPassword();
    UpdateData(FALSE);
    return TRUE;
}

void CPwdDlg::ShowDeviceLine() {
    if (m_nPos >= m_lstDevice.size()) return;
    const ovDevice* device = m_lstDevice[m_nPos];
    m_stDevice.SetWindowText(CLangHelper::TextFormatMessage(7082, WithoutLineBreaks(device->GetModel()),
                                                           IpToString(device->GetIPv4Address())));
}

// Indexes the list without a check, so m_nPos must be below its size; ShowNextOrClose sees to
// that.
void CPwdDlg::ShowCurrent() {
    ShowDeviceLine();
    m_strPassword = CString(m_lstDevice[m_nPos]->GetPassword());
    UpdateData(FALSE);
    Invalidate(TRUE);
}

void CPwdDlg::ShowNextOrClose() {
    if (m_nPos < m_lstDevice.size()) ShowCurrent();
    else CDialog::OnOK();
}

void CPwdDlg::DropCurrent() {
    if (m_nPos >= m_lstDevice.size()) return;
    ReleaseDevice(m_lstDevice[m_nPos]);
    // The next device slides into m_nPos, so the position must not be advanced as well. That also
    // lets DropFromCurrent empty the tail by repeating this call.
    m_lstDevice.erase(m_lstDevice.begin() + static_cast<std::ptrdiff_t>(m_nPos));
}

void CPwdDlg::DropFromCurrent() {
    while (m_nPos < m_lstDevice.size()) DropCurrent();
}

void CPwdDlg::OnOK() {
    UpdateData(TRUE);
    if (!IsLongEnough(m_strPassword, 7189) || !IsSendable(m_strPassword)) return;
    // With three devices and m_nPos at 1, an unchecked box gives last = 2: only the second device
    // is written and the third is shown. A checked box gives 3 and the dialog closes. The size
    // test in the loop covers an empty list, where last would be 1.
    const size_t last = m_chkApplyAll.GetCheck() == BST_CHECKED ? m_lstDevice.size() : m_nPos + 1;
    for (; m_nPos < last && m_nPos < m_lstDevice.size(); ++m_nPos) {
        m_lstDevice[m_nPos]->SetPassword(m_strPassword.str());
        m_lstDevice[m_nPos]->SetNewPassword(m_strPassword.str());
    }
    ShowNextOrClose();
}

void CPwdDlg::OnBtnIgnore() {
    if (m_chkApplyAll.GetCheck() == BST_CHECKED) DropFromCurrent();
    else DropCurrent();
    ShowNextOrClose();
}

void CPwdDlg::OnCancel() {
    // Devices confirmed one by one before stay; the dialog still ends with IDOK.
    DropFromCurrent();
    CDialog::OnOK();
}

BOOL CPwdDlg::PreTranslateMessage(UIMSG* msg) {
    // A plain left click in the password field repaints the strip of the check box. With Shift or
    // Ctrl held wParam carries more bits, and the test fails.
    if (msg && msg->message == WM_LBUTTONDOWN && msg->wParam == MK_LBUTTON && msg->hwnd == &m_edPassword)
        InvalidateRect(&kApplyAllRect, TRUE);
    return CDialog::PreTranslateMessage(msg);
}
