/*
 * Builds a message box from a layout and the virtual methods of the derived box. Title and message
 * are only stored at first and copied to the controls once, in OnInitDialog, so they must be set
 * before the box opens. Later the size handler holds the window at WindowSize, and the erase
 * handler paints the frame.
 */
#include "app/ovMessageDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"

BEGIN_MESSAGE_MAP(ovMessageDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDOK, &ovMessageDlg::OnOK)
END_MESSAGE_MAP()

ovMessageDlg::ovMessageDlg(UINT templateId, const Layout& layout, int mode)
    : CDialog(templateId, nullptr), m_nMode(mode), m_layout(layout) {}

ovMessageDlg::~ovMessageDlg() {
    delete m_pFont;
    m_pFont = nullptr;
}

std::wstring ovMessageDlg::OkCaption() { return CLangHelper::Text(7029); }
std::wstring ovMessageDlg::CancelCaption() { return CLangHelper::Text(7030); }

void ovMessageDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, static_cast<int>(m_layout.titleCtl), m_stTitle);
    DDX_Control(dx, static_cast<int>(m_layout.messageCtl), m_stMessage);
    DDX_Control(dx, IDOK, m_btnOK);
    // A one-button box leaves m_btnCancel without a window, so code must test twoButtons before
    // using it.
    if (m_layout.twoButtons) DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL ovMessageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(TRUE);
    // Both variants that OnEraseBkgnd uses need the footer: without that piece PaintBackground
    // leaves out the body too.
    m_pieces.Load(true, m_layout.iconId);
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    dlgframe::SetDlgFont(this, m_pFont, UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    const UINT caption = CaptionId();
    SetWindowText(caption ? CLangHelper::Text(caption) : std::wstring());

    m_stTitle.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 1);
    m_stTitle.MoveWindow(110, 66, w - 110, 20, TRUE);
    if (ShowsTitleLine()) {
        m_stTitle.ShowWindow(SW_SHOW);
        m_stTitle.SetWindowText(m_strTitle.str());
    } else {
        m_stTitle.ShowWindow(SW_HIDE);
    }
    m_stMessage.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
    // The margin is taken from the width, while the text starts at 110: at w = 400 a margin of 110
    // ends at the right edge, and 130 ends 20 short of it.
    m_stMessage.MoveWindow(110, 101, w - MessageRightMargin(), MessageHeight(), TRUE);
    m_stMessage.SetWindowText(m_strMessage.str());

    if (m_layout.twoButtons) {
        // Two buttons 90 wide with a gap of 10 make 190: at w = 400 they span 105 to 195 and 205
        // to 295.
        const int left = (w - 190) / 2;
        dlgframe::SkinButton(m_btnOK, CRect(left, h - 40, left + 90, h - 13), OkCaption());
        dlgframe::SkinButton(m_btnCancel, CRect(left + 100, h - 40, left + 190, h - 13), CancelCaption());
    } else {
        const int left = (w - 90) / 2;
        dlgframe::SkinButton(m_btnOK, CRect(left, h - 40, left + 90, h - 13), OkCaption());
    }
    UpdateData(FALSE);
    return TRUE;
}

void ovMessageDlg::OnOK() {
    UpdateData(TRUE);
    CDialog::OnOK();
}

void ovMessageDlg::OnCancel() { CDialog::OnCancel(); }

void ovMessageDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    CSize size = WindowSize();
    // An empty size is not tested for here, unlike in ovFramedDlg, so WindowSize must return a
    // real one.
    dlgframe::KeepWindowSize(this, size.cx, size.cy);
}

BOOL ovMessageDlg::OnEraseBkgnd(CDC* dc) {
    return dlgframe::PaintBackground(dc, this, m_pieces.View(DrawsIcon()), DrawsIcon() ? dlgframe::Variant::FramedWithIcon : dlgframe::Variant::Framed);
}
