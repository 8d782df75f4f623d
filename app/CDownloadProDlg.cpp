/*
 * Runs an installer download behind a progress bar and turns its outcome into the dialog's result.
 * Showing the window starts the download, whose messages then arrive in OnInstallerProgress and
 * OnInstallerFailed. Each way out joins the download before the dialog ends, so no work goes on
 * behind a closed window.
 */
#include "app/CDownloadProDlg.h"

#include "app/CErrorDlg.h"
#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "core/runtime/ovMessages.h"

BEGIN_MESSAGE_MAP(CDownloadProDlg, ovFramedDlg)
    ON_WM_SHOWWINDOW()
    ON_MESSAGE(WM_INSTALLER_PROGRESS, &CDownloadProDlg::OnInstallerProgress)
    ON_MESSAGE(WM_INSTALLER_FAILED, &CDownloadProDlg::OnInstallerFailed)
END_MESSAGE_MAP()

CDownloadProDlg::CDownloadProDlg(InstallerDownload::Source source, CWnd*)
    : ovFramedDlg(1009, dlgframe::Variant::Framed), m_download(std::move(source), this) {}

CDownloadProDlg::~CDownloadProDlg() {
    // The thread posts to this window: it ends before the window goes.
    m_download.Cancel();
    // Cancel has to come first, or this could wait for the whole download.
    m_download.Join();
}

void CDownloadProDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4085, m_stText);
    DDX_Control(dx, 4084, m_Progress);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDownloadProDlg::OnInitDialog() {
    InitFramedDialog();
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetWindowText(CLangHelper::Text(7208));
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();

    m_stText.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
    m_stText.MoveWindow(25, 56, 300, 40, TRUE);
    m_stText.SetWindowText(CLangHelper::Text(7210));
    m_Progress.MoveWindow(25, 96, 300, 18, TRUE);
    // The range makes the position a percentage, which OnInstallerProgress compares with 100.
    m_Progress.SetRange(0, 100);
    m_Progress.SetFont(m_pFont, TRUE);
    const int left = (w - 90) / 2;
    dlgframe::SkinButton(m_btnCancel, CRect(left, h - 40, left + 90, h - 13), CLangHelper::Text(7030));
    UpdateData(FALSE);
    return TRUE;
}

void CDownloadProDlg::OnShowWindow(BOOL show, UINT) {
    Default();
    // Starting here rather than in OnInitDialog means that the controls are set up before the
    // first progress message.
    if (show) m_download.Start();
}

LRESULT CDownloadProDlg::OnInstallerProgress(WPARAM, LPARAM lParam) {
    m_Progress.SetPos(static_cast<int>(lParam));
    // Progress of 100 ends the dialog with success; lower values just move the bar.
    if (m_Progress.GetPos() == 100) {
        m_download.Join();
        EndDialog(IDOK);
    }
    return 0;
}

LRESULT CDownloadProDlg::OnInstallerFailed(WPARAM, LPARAM) {
    CErrorDlg box;
    box.SetTitle(CLangHelper::Text(7106));
    box.SetMessage(CLangHelper::Text(7209));
    // EndDialog isn't called after the box, so the dialog stays open until the user cancels.
    box.DoModal();
    return 0;
}

void CDownloadProDlg::OnCancel() {
    m_download.Cancel();
    m_download.Join();
    // Started is asked after Join, because the installer may still be started while Cancel is
    // taking effect.
    EndDialog(m_download.Started() ? IDOK : IDCANCEL);
}
