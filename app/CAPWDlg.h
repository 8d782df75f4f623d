#pragma once
// The notice that the AP Wizard tool is needed and where to download it. No title bar; OK,
// Enter and Esc close it.
#include "app/ovFramedDlg.h"
#include "platform/widgetkit/ovHyperLink.h"
#include "platform/widgetkit/ovStatic.h"

class CAPWDlg : public ovFramedDlg {
public:
    explicit CAPWDlg(CWnd* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override { return CDialog::PreTranslateMessage(msg); }
    BOOL OnInitDialog() override;
    void OnOK() override { CDialog::OnOK(); }

private:
    void SetDescription();
    void SetLinkText();

    ovStatic m_stDescription;
    ovHyperLink m_lnkDownload;
    CxSkinButtonII m_btnOK;
};
