#pragma once
// The password change: the new password twice and the current one, for the listed devices.
// Apply writes both passwords and marks the change to apply; Apply & Save also has the devices
// that can save their configuration save it afterwards.
#include "dialogs/CPwdCtrl.h"
#include "dialogs/ovDeviceListDlg.h"
#include "platform/widgetkit/CTransParentButton.h"
#include "platform/widgetkit/ovEdit.h"

class CPwdChangeDlg : public ovDeviceListDlg {
public:
    explicit CPwdChangeDlg(CWnd* parent = nullptr);
    CSize WindowSize() const override { return CSize(680, 550); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnBtnApplySelected();
    void OnBtnSave();
    DECLARE_MESSAGE_MAP()

private:
    // The checks both buttons make first; false when a warning was shown.
    bool CheckEntries();
    // Both passwords into every device, with the save mode the button gives.
    void WritePasswords(bool save);

    ovStatic m_stNewPassword;
    ovStatic m_stConfirm;
    ovEdit m_edNewPassword;
    ovEdit m_edConfirm;
    CPwdCtrl m_listDevice;
    ovEdit m_edPassword;
    CTransParentButton m_chkApplySelected;
    ovGroup m_grpPassword;
    ovStatic m_stApplyAll;
    CxSkinButtonII m_btnSave;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    CString m_strPassword;
    CString m_strNewPassword;
    CString m_strConfirm;
};
