#pragma once
// Tells that a newer version of the program is published, links its release note and asks
// whether to download it: IDOK (download) or IDCANCEL.
#include "app/ovFramedDlg.h"
#include "platform/widgetkit/ovHyperLink.h"
#include "platform/widgetkit/ovStatic.h"

class CNewVerDlg : public ovFramedDlg {
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 296;

    explicit CNewVerDlg(CWnd* parent = nullptr);

    void SetHyperLink(std::wstring_view address);
    void SetLinkText(std::wstring_view text);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override { return CDialog::PreTranslateMessage(msg); }
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { CDialog::OnCancel(); }
    CSize WindowSize() const override { return {kWidth, kHeight}; }
    DECLARE_MESSAGE_MAP()

    ovStatic m_stTitle;
    ovHyperLink m_lnkReleaseNote;
    ovStatic m_stQuestion;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    CString m_strTitle;
    CString m_strQuestion;
};
