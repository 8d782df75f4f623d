#pragma once
// The settings dialog: adapter and locator minutes (handed back after OK), the display language
// with "Add / Remove", "Clear Now" for the saved passwords and "Check" for the firmware list.
// The last three act at once, whatever the dialog ends with.
#include "app/ovFramedDlg.h"
#include "core/runtime/ovEnv.h"
#include "platform/widgetkit/ovComboBox.h"
#include "platform/widgetkit/ovEdit.h"
#include "platform/widgetkit/ovGroup.h"
#include "platform/widgetkit/ovStatic.h"

// Item data of the language combo besides language positions.
inline constexpr std::uintptr_t LANG_ITEM_BUILTIN_ENGLISH = 1;
inline constexpr std::uintptr_t LANG_ITEM_ADD_REMOVE = 16;

class CSettinDlg : public ovFramedDlg {
public:
    explicit CSettinDlg(CWnd* parent = nullptr);

    void SetAdapterList(const ovAdapterList* list) { m_pAdapterList = list; }
    void SetAdapterPos(POSITION pos) { m_posAdapter = pos; }
    void SetMinLocator(DWORD minutes) { m_nMinLocator = minutes; }
    POSITION GetAdapterPos() const { return m_posAdapter; }
    DWORD GetMinLocator() const { return m_nMinLocator; }

    // The minutes field's text as a decimal number: leading blanks and a sign, digits up to the
    // first other character, none giving 0; beyond the 32-bit range it stops at the limit.
    static int ParseMinutes(std::wstring_view text);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CSize WindowSize() const override;
    void OnSelchangeLanguage();
    void OnBtnClearNow();
    void OnBtnCheck();
    DECLARE_MESSAGE_MAP()

private:
    void PlaceControls();
    void InitControls();
    void AddRemoveLanguages();
    // Brings the language items in line with the table after the language dialog.
    void RefreshLanguages();
    void ChooseLanguage(const std::wstring& name, const std::wstring& displayName);
    std::wstring FwListText() const;

    ovGroup m_grpAdapter;
    ovGroup m_grpLocator;
    ovGroup m_grpLanguage;
    ovGroup m_grpPassword;
    ovGroup m_grpFwList;
    ovComboBox m_cbAdapter;
    ovComboBox m_cbLanguage;
    ovStatic m_stLocator;
    ovStatic m_stMinutes;
    ovStatic m_stPasswordDesc;
    ovStatic m_stFwList;
    ovEdit m_edMinutes;
    CxSkinButtonII m_btnClearNow;
    CxSkinButtonII m_btnCheck;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    const ovAdapterList* m_pAdapterList = nullptr;
    POSITION m_posAdapter = nullptr;
    DWORD m_nMinLocator = 0;
};
