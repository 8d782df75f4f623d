#pragma once
// The firmware upgrade of devices of one model: the newest image of the online catalogue for
// their hardware generation (online upgrade) or a file the user picks (local upgrade), and one
// administrator password for all of them. In local mode OK copies the file into the data folder,
// from where the devices fetch it; in online mode it keeps the catalogue target for the download.
#include "app/FwTargetEntry.h"
#include "dialogs/CFwCtrl.h"
#include "dialogs/CTransParentRadio.h"
#include "dialogs/ovDeviceListDlg.h"
#include "platform/widgetkit/ovComboBox.h"
#include "platform/widgetkit/ovEdit.h"

#include <memory>

class CFwUpgradeDlg : public ovDeviceListDlg {
public:
    enum Mode { MODE_LOCAL = 0, MODE_ONLINE = 1 };
    enum SameModel { SAME_MODEL = 0, OTHER_MODEL = 1, OTHER_HARDWARE = 2 };

    explicit CFwUpgradeDlg(CWnd* parent = nullptr);
    ~CFwUpgradeDlg() override;
    CSize WindowSize() const override;

    // 0 when the devices belong together, 1 when a model text differs (case-sensitive), 2 when
    // a hardware generation differs.
    int CheckSameModel() const;
    int GetUpgradeMode() const { return m_nMode; }
    // Online mode after OK: the chosen target, which the dialog still owns.
    FwTargetEntry* GetSelectedFirmware() const { return m_pSelected; }
    // Hands the chosen target over (to the download, which frees it); the dialog keeps none.
    std::unique_ptr<FwTargetEntry> TakeSelectedFirmware();
    // Local mode after OK: the name of the copy in the data folder.
    CString GetFirmwareFileName() const { return m_strFirmwareFileName; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnBtnBrowse();
    void OnBtnOnline();
    void OnBtnLocal();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    struct OnlineTarget {
        std::unique_ptr<FwTargetEntry> entry;
        std::wstring text;  // the image's version, as the online list shows it
    };

    void FillOnlineFirmware(const ovDevice* head);
    // The first usable target of the head device's model in the catalogue; the caller holds the lock.
    OnlineTarget FindOnlineTarget(const ovDevice& head) const;
    // Online mode (the online list chosen, only while it holds a target) or local mode.
    void SetMode(bool online);
    bool HasOnlineTarget() const { return m_cbOnline.GetCount() > 0; }
    // Local mode: copies the chosen file into the data folder; false when a warning was shown.
    bool CopyLocalFile();

    ovStatic m_stModel;
    ovStatic m_stFirmware;
    ovEdit m_edModel;
    ovComboBox m_cbOnline;
    ovComboBox m_cbLocal;
    CxSkinButtonII m_btnBrowse;
    CFwCtrl m_listDevice;
    ovEdit m_edPassword;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    ovGroup m_grpPassword;
    ovStatic m_stApplyAll;
    CTransParentRadio m_rdOnline;
    CTransParentRadio m_rdLocal;
    int m_nMode = MODE_LOCAL;
    CString m_strFirmwareFileName;
    FwTargetEntry* m_pSelected = nullptr;
    CString m_strPassword;
};
