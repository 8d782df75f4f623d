/*
 * Takes a new password twice and the current one, and writes them into the record of every listed
 * device. Both buttons run CheckEntries first and WritePasswords after it, so a refused entry
 * leaves all records as they were. They differ in the save mode they set and in the warnings shown
 * before the dialog closes. Cancel releases the devices that OnInitDialog took.
 */
#include "dialogs/CPwdChangeDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "core/device/ovDevice.h"

#include <algorithm>

namespace {
constexpr UINT IDC_APPLY_SAVE = 4010;
constexpr UINT IDC_APPLY_SELECTED = 4064;
constexpr int kNewPasswordLimit = 32;
// One width per column, in the order of the column table in CPwdCtrl; a column added there needs a
// width here.
constexpr int kWidths[] = {55, 99, 107, 135, 96, 105, 114};
}

BEGIN_MESSAGE_MAP(CPwdChangeDlg, ovDeviceListDlg)
    ON_BN_CLICKED(IDC_APPLY_SELECTED, &CPwdChangeDlg::OnBtnApplySelected)
    ON_BN_CLICKED(IDC_APPLY_SAVE, &CPwdChangeDlg::OnBtnSave)
END_MESSAGE_MAP()

CPwdChangeDlg::CPwdChangeDlg(CWnd* parent)
    : ovDeviceListDlg(1004, parent, Background::WithoutHeader, true, m_listDevice, kWidths) {}

void CPwdChangeDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4059, m_stNewPassword);
    DDX_Control(dx, 4060, m_stConfirm);
    DDX_Control(dx, 4058, m_edNewPassword);
    DDX_Control(dx, 4062, m_edConfirm);
    DDX_Control(dx, 4061, m_listDevice);
    DDX_Control(dx, 4024, m_edPassword);
    DDX_Control(dx, IDC_APPLY_SELECTED, m_chkApplySelected);
    DDX_Control(dx, 4063, m_grpPassword);
    DDX_Control(dx, 4108, m_stApplyAll);
    DDX_Control(dx, IDC_APPLY_SAVE, m_btnSave);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, 4058, m_strNewPassword);
    DDX_Text(dx, 4062, m_strConfirm);
    DDX_Text(dx, 4024, m_strPassword);
}

BOOL CPwdChangeDlg::OnInitDialog() {
    InitFrame(7013);
    PlaceText(m_stNewPassword, CRect(25, 36, 205, 59), 7086, 0);
    PlaceWithDialogFont(m_edNewPassword, CRect(210, 36, 470, 59));
    PlaceText(m_stConfirm, CRect(25, 69, 205, 92), 7087, 0);
    PlaceWithDialogFont(m_edConfirm, CRect(210, 69, 470, 92));
    // Counted in UTF-16 units, as the edit control counts.
    m_edNewPassword.LimitText(kNewPasswordLimit);
    m_edConfirm.LimitText(kNewPasswordLimit);
    InitListColumns();
    m_listDevice.MoveWindow(CRect(25, 112, 638, 315), TRUE);
    PlaceGroup(m_grpPassword, CRect(25, 332, 640, 430), 7089);
    PlaceWithDialogFont(m_edPassword, CRect(42, 364, 400, 387));
    m_chkApplySelected.MoveWindow(CRect(42, 398, 247, 421), TRUE);
    // The check box stays hidden and checked, with the static text placed at the same spot.
    // WritePasswords covers every listed device whatever the box says.
    m_chkApplySelected.ShowWindow(SW_HIDE);
    m_chkApplySelected.SetCheck(BST_CHECKED);
    m_chkApplySelected.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    m_chkApplySelected.SetWindowText(CLangHelper::Text(7088));
    PlaceWithDialogFont(m_stApplyAll, CRect(42, 398, 400, 421));
    m_stApplyAll.SetWindowText(CLangHelper::Text(7084));
    PlaceButtonRow({{&m_btnCancel, 7030}, {&m_btnOK, 7028}, {&m_btnSave, 7027, true}});
    // One device that supports an explicit save is enough to keep the button. With an empty list
    // none_of is true and the button is hidden.
    if (std::none_of(m_lstDevice.begin(), m_lstDevice.end(), [](ovDevice* d) { return d->IsSupport(kTlvExplicitSave); }))
        m_btnSave.ShowWindow(SW_HIDE);
    RefillDeviceList();
    TakeDevices();
    // The current password is prefilled from one device, but the value in the field at the end
    // goes to all of them.
    m_strPassword = HeadPassword();
    m_strNewPassword.Empty();
    m_strConfirm.Empty();
    UpdateData(FALSE);
    return TRUE;
}

bool CPwdChangeDlg::CheckEntries() {
    UpdateData(TRUE);
    if (!IsLongEnough(m_strPassword, 7189)) return false;
    // Compared exactly, upper and lower case included. It comes before the length check of the new
    // password, so two short entries that differ are reported as different.
    if (m_strNewPassword.str() != m_strConfirm.str()) {
        ShowWarning(7188, CLangHelper::Text(7190));
        return false;
    }
    if (!IsLongEnough(m_strNewPassword, 7191)) return false;
    return IsSendable(m_strPassword) && IsSendable(m_strNewPassword);
}

// With save, a device that can save gets one of the two save modes, depending on whether it
// already has unsaved changes, and any other device gets SAVEMODE_APPLY. Without save, a device
// with unsaved changes keeps its present mode and the rest get SAVEMODE_APPLY.
void CPwdChangeDlg::WritePasswords(bool save) {
    for (ovDevice* device : m_lstDevice) {
        device->SetPassword(m_strPassword.str());
        device->SetNewPassword(m_strNewPassword.str());
        if (save && device->IsSupport(kTlvExplicitSave))
            device->SetSaveMode(device->IsUnsaved() ? SAVEMODE_UNSAVED_APPLY_SAVE : SAVEMODE_APPLY_SAVE);
        else if (save || !device->IsUnsaved())
            device->SetSaveMode(SAVEMODE_APPLY);
    }
}

void CPwdChangeDlg::OnOK() {
    if (!CheckEntries()) return;
    WritePasswords(false);
    // Finds the first device without an explicit save, and the warning names that model only,
    // however many there are. The passwords are already written by now, so neither message can
    // stop the change.
    auto unsaving = std::find_if(m_lstDevice.begin(), m_lstDevice.end(), [](ovDevice* d) { return !d->IsSupport(kTlvExplicitSave); });
    if (unsaving != m_lstDevice.end()) ShowWarning(7108, CLangHelper::TextFormat(7186, (*unsaving)->GetModel()));
    ShowWarning(7108, CLangHelper::Text(7227));
    CDialog::OnOK();
}

void CPwdChangeDlg::OnBtnSave() {
    if (!CheckEntries()) return;
    WritePasswords(true);
    ShowWarning(7108, CLangHelper::Text(7227));
    CDialog::OnOK();
}

void CPwdChangeDlg::OnBtnApplySelected() { Invalidate(TRUE); }

// The devices are released while the list still holds them, before the dialog ends; OnOK and
// OnBtnSave do not release them.
void CPwdChangeDlg::OnCancel() {
    ReleaseDevices();
    CDialog::OnCancel();
}
