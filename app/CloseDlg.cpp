/*
 * Shows a short notice: the text is set beforehand, and OnInitDialog scales the template, applies
 * the font and then fills the text control.
 */
#include "app/CloseDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "app/ovDlgFrame.h"
#include "platform/mfc/AfxUi.h"

CloseDlg::CloseDlg(CWnd* parent) : CDialog(1020, parent) {}

CloseDlg::~CloseDlg() {
    DestroyWindow();
    // The window goes first, so no control still uses the font when it is deleted.
    delete m_pFont;
    m_pFont = nullptr;
}

void CloseDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4100, m_stText);
}

BOOL CloseDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(TRUE);
    dlgframe::ScaleTemplateToDpi(this, AfxGetDpi());
    dlgframe::SetDlgFont(this, m_pFont, UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    m_stText.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
    m_stText.SetWindowText(m_strText.IsEmpty() ? CLangHelper::Text(7204) : m_strText.str());
    UpdateData(FALSE);
    return TRUE;
}
