#pragma once
// Switching cloud (TLV 45) and controller (TLV 46) discovery of the listed devices: one toggle
// per discovery that some listed device supports, the devices with their current state, and the
// administrator password. OK writes the wanted flags into every listed device and marks them to
// be sent; the main window then sends them.
#include "dialogs/CDiscoveryCtrl.h"
#include "dialogs/CTransParentButtonII.h"
#include "dialogs/ovDeviceListDlg.h"
#include "platform/widgetkit/ovEdit.h"

class CSKCACDlg : public ovDeviceListDlg {
public:
    // Bits of the mode: some listed device supports cloud / controller discovery.
    static constexpr WORD kModeCloud = 1;
    static constexpr WORD kModeController = 2;

    explicit CSKCACDlg(CWnd* parent = nullptr);
    BOOL AddDevice(ovDevice* device) override;
    WORD GetMode() const { return m_nMode; }
    CSize WindowSize() const override { return CSize(680, m_nMode == (kModeCloud | kModeController) ? 565 : 539); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void InitImageLists() override;
    LRESULT OnToggleChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // 2 all supporting devices on, 3 all off, 4 they differ, 5 none supports the TLV.
    int InitialState(odp_type_t tlv) const;
    void PlaceToggle(CTransParentButtonII& toggle, int top, UINT textId, odp_type_t tlv);
    static bool IsChanged(const CTransParentButtonII& toggle) { return toggle.GetState() != toggle.GetInitialState(); }

    ovStatic m_stTitle;
    CDiscoveryCtrl m_listDevice;
    CTransParentButtonII m_btnCloud;
    CTransParentButtonII m_btnController;
    ovGroup m_grpPassword;
    ovEdit m_edPassword;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    ovStatic m_stNote;
    CString m_strPassword;
    WORD m_nMode = 0;
};
