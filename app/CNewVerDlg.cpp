/*
 * Builds the notice of a newer version: a title, a release note link, a question and two buttons,
 * placed by the size of the client area. OnInitDialog fills it and uses SetLinkText and
 * SetHyperLink for the link. Nothing is downloaded here; the caller acts on the dialog's result.
 */
#include "app/CNewVerDlg.h"

#include "app/CLangHelper.h"
#include "app/InstallerDownload.h"
#include "app/ProgramVersion.h"
#include "app/UiLogFont.h"
#include "core/base/ovSiteConfig.h"

BEGIN_MESSAGE_MAP(CNewVerDlg, ovFramedDlg)
    ON_BN_CLICKED(IDOK, &CNewVerDlg::OnOK)
END_MESSAGE_MAP()

CNewVerDlg::CNewVerDlg(CWnd*) : ovFramedDlg(1021, dlgframe::Variant::FramedWithIcon, dlgframe::kWarnIcon) {}

void CNewVerDlg::SetHyperLink(std::wstring_view address) { m_lnkReleaseNote.SetHyperLink(address); }

void CNewVerDlg::SetLinkText(std::wstring_view text) {
    // Without a dialog font the link keeps the font it has.
    if (m_pFont) m_lnkReleaseNote.SetFont(m_pFont, TRUE);
    m_lnkReleaseNote.SetLinkText(text);
}

void CNewVerDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4102, m_stTitle);
    DDX_Control(dx, 4103, m_lnkReleaseNote);
    DDX_Control(dx, 4104, m_stQuestion);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CNewVerDlg::OnInitDialog() {
    InitFramedDialog();
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetWindowText(L"");
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();

    m_strTitle = CString(CLangHelper::Text(7201));
    m_stTitle.MoveWindow(110, 66, w - 110, 20, TRUE);
    m_stTitle.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 1);
    m_stTitle.SetWindowText(m_strTitle.str());

    m_lnkReleaseNote.MoveWindow(110, 101, w - 110, 20, TRUE);
    SetLinkText(CLangHelper::Text(7202));
    const ProgramVersion v = ProgramVersion::Read();
    // The address is put together at each opening from the configured update host and the version
    // numbers just read.
    SetHyperLink(InstallerDownload::ReleaseNoteUrl(ovSiteConfig::Get().UpdateHost(), v.major, v.minor, v.build));

    m_strQuestion = CString(CLangHelper::Text(7203));
    m_stQuestion.MoveWindow(110, 136, w - 110, 20, TRUE);
    m_stQuestion.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
    m_stQuestion.SetWindowText(m_strQuestion.str());

    // 190 is two buttons of 90 and a gap of 10. In a client area 500 wide, left is 155, so OK
    // spans 155 to 245 and Cancel 255 to 345.
    const int left = (w - 190) / 2;
    dlgframe::SkinButton(m_btnOK, CRect(left, h - 40, left + 90, h - 13), CLangHelper::Text(7029));
    dlgframe::SkinButton(m_btnCancel, CRect(left + 100, h - 40, left + 190, h - 13), CLangHelper::Text(7030));
    UpdateData(FALSE);
    return TRUE;
}

void CNewVerDlg::OnOK() {
    UpdateData(TRUE);
    CDialog::OnOK();
}
