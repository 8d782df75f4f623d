#pragma once
// The administrator password prompt before the locator, reset, renew, save and serial-number
// operations: it shows one device at a time with its saved password, or takes one password for
// all devices still to come. OK keeps a device, Ignore drops it, Cancel drops it and every one
// after it; the devices left in the list are the ones to operate on, and the dialog always ends
// with IDOK.
#include "dialogs/ovOperationDlg.h"
#include "platform/widgetkit/CTransParentButton.h"
#include "platform/widgetkit/ovEdit.h"

class CPwdDlg : public ovOperationDlg {
public:
    explicit CPwdDlg(CWnd* parent = nullptr);
    BOOL AddDevice(ovDevice* device) override;
    BOOL HasSeveralDevices() const { return m_lstDevice.size() > 1 ? TRUE : FALSE; }
    // The size of the devices handed in: the window keeps it while the walk drops devices.
    CSize WindowSize() const override { return CSize(485, m_nAdded > 1 ? 311 : 296); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnBtnIgnore();
    DECLARE_MESSAGE_MAP()

private:
    // The device line and the saved password of the device at the current position.
    void ShowCurrent();
    void ShowDeviceLine();
    // Drops the device at the current position (and every one after it).
    void DropCurrent();
    void DropFromCurrent();
    // Moves on to the device now at the current position, or closes when none is left.
    void ShowNextOrClose();

    ovStatic m_stTitle;
    ovStatic m_stDevice;
    ovStatic m_stPassword;
    ovEdit m_edPassword;
    CTransParentButton m_chkApplyAll;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnIgnore;
    CxSkinButtonII m_btnCancel;
    CString m_strPassword;
    size_t m_nPos = 0;
    size_t m_nAdded = 0;
};
