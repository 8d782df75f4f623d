/*
 * Lets the user pick a network adapter at first run. OnInitDialog sizes and labels the controls
 * and fills the combo from the list and position the caller gave, and OnOK turns the selection
 * back into a position. Both setters must therefore be called before the dialog opens, as the
 * combo is filled only there.
 */
#include "app/CStartDlg.h"

#include "app/AdapterCombo.h"
#include "app/CLangHelper.h"
#include "app/UiLogFont.h"

BEGIN_MESSAGE_MAP(CStartDlg, ovFramedDlg)
    ON_BN_CLICKED(IDOK, &CStartDlg::OnOK)
END_MESSAGE_MAP()

CStartDlg::CStartDlg(CWnd*) : ovFramedDlg(1011, dlgframe::Variant::Framed) {}

void CStartDlg::DoDataExchange(CDataExchange* dx) {
    // DDX_Control ties each member to the dialog's control of that id; the moves and texts in
    // OnInitDialog need this tie.
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4101, m_stWelcome);
    DDX_Control(dx, 4065, m_grpAdapter);
    DDX_Control(dx, 4069, m_cbAdapter);
    DDX_Control(dx, IDOK, m_btnGo);
}

BOOL CStartDlg::PreTranslateMessage(UIMSG* msg) {
    dlgframe::RepaintOnTab(this, msg);
    return CDialog::PreTranslateMessage(msg);
}

BOOL CStartDlg::OnInitDialog() {
    InitFramedDialog();
    CRect rc;
    GetClientRect(&rc);
    const auto& f = UiLogFont;
    SetDlgFont(f.lfHeight, f.lfWidth, f.lfPitchAndFamily, f.lfFaceName);
    SetWindowText(CLangHelper::Text(7217));
    m_stWelcome.MoveWindow(25, 68, 417, 110, TRUE);
    m_stWelcome.SetTextFont(f.lfHeight, f.lfWidth, f.lfPitchAndFamily, f.lfFaceName, 0);
    m_stWelcome.SetWindowText(CLangHelper::Text(7218));
    m_grpAdapter.MoveWindow(25, 184, 417, 76, TRUE);
    m_grpAdapter.SetTextFont(f.lfHeight, f.lfWidth, f.lfPitchAndFamily, f.lfFaceName);
    m_grpAdapter.SetWindowText(CLangHelper::Text(7219));
    m_cbAdapter.MoveWindow(40, 216, 339, 115, TRUE);
    // "Go": 90 x 27, its right edge 25 pixels inside the client's, its bottom 13 above the client's.
    dlgframe::SkinButton(m_btnGo, CRect(rc.right - 25 - 90, rc.bottom - 13 - 27, rc.right - 25, rc.bottom - 13), CLangHelper::Text(7033));
    FillAdapters();
    UpdateData(FALSE);
    return TRUE;
}

void CStartDlg::FillAdapters() { FillAdapterCombo(m_cbAdapter, m_pFont, m_pAdapterList, m_posAdapter); }

void CStartDlg::OnOK() {
    UpdateData(TRUE);
    // Taken before CDialog::OnOK ends the dialog, so GetAdapterPos gives the new choice once
    // DoModal returns.
    m_posAdapter = SelectedAdapter(m_cbAdapter, m_posAdapter);
    CDialog::OnOK();
}
