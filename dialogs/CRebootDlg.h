#pragma once
// The confirmation before a reboot: the devices about to reboot and one administrator password
// for all of them, written as each device's current password.
#include "dialogs/CRootCtrl.h"
#include "dialogs/ovDeviceListDlg.h"
#include "platform/widgetkit/ovEdit.h"

class CRebootDlg : public ovDeviceListDlg {
public:
    explicit CRebootDlg(CWnd* parent = nullptr);
    CSize WindowSize() const override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    ovStatic m_stTitle;
    CRootCtrl m_listDevice;
    ovGroup m_grpPassword;
    ovEdit m_edPassword;
    ovStatic m_stApplyAll;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    CString m_strPassword;
};
