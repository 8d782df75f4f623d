#pragma once
// The IP configuration of one device: IPv4 mode, address, subnet mask, gateway, two DNS servers,
// system name, location, and the administrator password. The dialog opens with what the device
// record holds and waits (wait cursor) until the main window has read the device and calls
// RefreshFromDevice. Apply and Apply & Save check the input, write the password and every
// supported value into the record, mark the groups to send in the change mask, set the save mode
// and end with result 1 or 6; Cancel releases the device and ends with result 2. The dialog sends
// nothing itself.
#include "core/protocol/odp_tlv.h"
#include "dialogs/ovCIPAddressCtrl.h"
#include "dialogs/ovOperationDlg.h"
#include "dialogs/ovRegexEdit.h"
#include "platform/widgetkit/ovComboBox.h"

// Which value groups the set requests carry: the marker and one bit per group.
using IpCfgChangeMask = DWORD;
inline constexpr IpCfgChangeMask IPCFG_MARKER = 0x4000;
inline constexpr IpCfgChangeMask IPCFG_DHCP = 0x1;
inline constexpr IpCfgChangeMask IPCFG_IPV4 = 0x2;
inline constexpr IpCfgChangeMask IPCFG_MASK = 0x4;
inline constexpr IpCfgChangeMask IPCFG_GATEWAY = 0x8;
inline constexpr IpCfgChangeMask IPCFG_DNS1 = 0x10;
inline constexpr IpCfgChangeMask IPCFG_DNS2 = 0x20;
inline constexpr IpCfgChangeMask IPCFG_SYSNAME = 0x40;
inline constexpr IpCfgChangeMask IPCFG_LOCATION = 0x80;

// A group is due when the mask holds the marker and the group's bit.
constexpr bool IsIpCfgDue(IpCfgChangeMask mask, IpCfgChangeMask bit) {
    return (mask & (IPCFG_MARKER | bit)) == (IPCFG_MARKER | bit);
}

class CIPCfgDlg;
// The open IP configuration dialog, null when none is open (UI thread only).
extern CIPCfgDlg* g_pIPCfgDlg;

class CIPCfgDlg : public ovOperationDlg {
public:
    enum Result { RESULT_APPLY = 1, RESULT_CANCEL = 2, RESULT_APPLY_SAVE = 6 };

    explicit CIPCfgDlg(CWnd* parent = nullptr);
    CSize WindowSize() const override { return CSize(485, 611); }

    void SetDevice(ovDevice* device) { m_pDevice = device; }
    // 1 "Apply", 6 "Apply & Save", 2 "Cancel"; 0 when the dialog ended any other way.
    int GetResultCode() const { return m_nResult; }
    IpCfgChangeMask GetChangeMask() const { return m_nChangeMask; }
    // The reading has the device's values: refill the fields, end the wait.
    void RefreshFromDevice();
    // The reading's no-response ending: as the Cancel button.
    void Cancel() { OnCancel(); }
    // The program closes while the dialog is open: it ends at once and lets go of the device,
    // which goes with the core (result 0).
    void Abandon();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnBtnSave();
    void OnSelchangeIPv4Mode();
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    // One address field and what it holds of the device.
    struct AddressField {
        ovCIPAddressCtrl* ctrl;
        odp_type_t tlv;
        IpCfgChangeMask bit;
        DWORD (ovDevice::*get)() const;
        void (ovDevice::*set)(DWORD);
    };

    void InitControls();
    // Steps 2 to 5 of InitControls: selection, addresses, texts, enabling.
    void FillFromDevice();
    // The IPv4-mode list's item data, -1 without a selection.
    int SelectedMode() const;
    // Enables the address fields by their TLVs; the IP address field needs TLV 8 too when asked.
    void EnableAddresses(bool ipNeedsMask);
    // While waiting for the device's values the addresses take no typing: only the fills count.
    void SetWaiting(bool waiting);
    bool CheckAddresses();
    // Apply and Apply & Save.
    void Confirm(bool save);
    // Whether the device can take the text (length, 8-bit form); shows why not.
    bool CheckText(const CString& text, odp_type_t tlv, int limit, UINT nameId);
    void TakeText(const CString& text, odp_type_t tlv, IpCfgChangeMask bit);
    // The gate: the IP address field has counted both fills.
    bool IsGateOpen() const { return m_ipAddress.GetChangeCount() == 2; }
    DWORD Address(const ovCIPAddressCtrl& ctrl) const;
    bool Supports(odp_type_t tlv) const;

    int m_nResult = 0;
    ovStatic m_stMode;
    ovComboBox m_cbMode;
    ovStatic m_stAddress[5];
    ovCIPAddressCtrl m_ipAddress;
    ovCIPAddressCtrl m_ipMask;
    ovCIPAddressCtrl m_ipGateway;
    ovCIPAddressCtrl m_ipDns1;
    ovCIPAddressCtrl m_ipDns2;
    ovStatic m_stSysName;
    ovStatic m_stLocation;
    ovRegexEdit m_edSysName;
    ovRegexEdit m_edLocation;
    ovRegexEdit m_edPassword;
    ovGroup m_grpConfig;
    ovGroup m_grpInfo;
    ovGroup m_grpPassword;
    CxSkinButtonII m_btnSave;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    ovDevice* m_pDevice = nullptr;
    IpCfgChangeMask m_nChangeMask = 0;
    int m_nBusy = 0;
    CString m_strSysName;
    CString m_strLocation;
    CString m_strPassword;
    const AddressField m_fields[5];
};
