/*
 * Shows a notice with a download link and an OK button. OnInitDialog scales the template first,
 * then fills the text and link from the language texts and takes the link's target from the site
 * configuration. The button is placed last, from the client size read after scaling.
 */
#include "app/CAPWDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "core/base/ovSiteConfig.h"
#include "platform/mfc/AfxUi.h"

CAPWDlg::CAPWDlg(CWnd*) : ovFramedDlg(1013, dlgframe::Variant::WholeBackground) {}

void CAPWDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4086, m_stDescription);
    DDX_Control(dx, 4087, m_lnkDownload);
    DDX_Control(dx, IDOK, m_btnOK);
}

BOOL CAPWDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(TRUE);
    const int dpi = AfxGetDpi();
    dlgframe::ScaleTemplateToDpi(this, dpi);
    CRect rc;
    GetClientRect(&rc);
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetDescription();
    SetLinkText();
    m_lnkDownload.SetHyperLink(ovSiteConfig::Get().ApWizardPage());
    LoadPieces();
    // The OK button sits at 200 instead of 166 at 144 and 192 DPI.
    const int top = dpi == 144 || dpi == 192 ? 200 : 166;
    // Centres the 90 wide button: a client width of 400 gives 155.
    const int left = (rc.Width() - 90) / 2;
    dlgframe::SkinButton(m_btnOK, CRect(left, top, left + 90, top + 27), CLangHelper::Text(7029));
    UpdateData(FALSE);
    return TRUE;
}

void CAPWDlg::SetDescription() {
    m_stDescription.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
    m_stDescription.SetWindowText(CLangHelper::Text(7090));
}

void CAPWDlg::SetLinkText() {
    m_lnkDownload.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_pFont), TRUE);
    m_lnkDownload.SetLinkText(CLangHelper::Text(7091));
}
