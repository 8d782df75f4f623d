#pragma once
// Downloads the new version's installer with a progress bar and starts it. IDOK once the
// checked installer has started (also when Cancel came too late to stop it), IDCANCEL after
// Cancel. A refused or failed download shows the error box and waits for Cancel.
#include "app/InstallerDownload.h"
#include "app/ovFramedDlg.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/widgetkit/ovStatic.h"

class CDownloadProDlg : public ovFramedDlg {
public:
    static constexpr int kWidth = 365;
    static constexpr int kHeight = 231;

    CDownloadProDlg(InstallerDownload::Source source, CWnd* parent = nullptr);
    ~CDownloadProDlg() override;

    int GetProgress() const { return m_Progress.GetPos(); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override { return CDialog::PreTranslateMessage(msg); }
    BOOL OnInitDialog() override;
    void OnCancel() override;
    CSize WindowSize() const override { return {kWidth, kHeight}; }
    void OnShowWindow(BOOL show, UINT status);
    LRESULT OnInstallerProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnInstallerFailed(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    ovStatic m_stText;
    CProgressCtrl m_Progress;
    CxSkinButtonII m_btnCancel;
    InstallerDownload m_download;
};
