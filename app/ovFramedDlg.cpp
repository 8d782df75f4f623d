/*
 * Gives dialogs the skinned frame. A derived dialog calls InitFramedDialog at the start of its
 * OnInitDialog; the size and erase handlers then hold the window size and paint the pieces for the
 * variant.
 */
#include "app/ovFramedDlg.h"

BEGIN_MESSAGE_MAP(ovFramedDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

ovFramedDlg::ovFramedDlg(UINT templateId, dlgframe::Variant variant, UINT iconId)
    : CDialog(templateId, nullptr), m_variant(variant), m_nIconId(iconId) {}

ovFramedDlg::~ovFramedDlg() {
    delete m_pFont;
    m_pFont = nullptr;
}

void ovFramedDlg::InitFramedDialog() {
    CDialog::OnInitDialog();
    UpdateData(TRUE);
    LoadPieces();
}

void ovFramedDlg::LoadPieces() {
    m_pieces.Load(m_variant != dlgframe::Variant::FramedWithoutFooter && m_variant != dlgframe::Variant::WholeBackground,
                  m_nIconId);
}

void ovFramedDlg::SetDlgFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    dlgframe::SetDlgFont(this, m_pFont, height, width, pitchAndFamily, face);
}

void ovFramedDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    const CSize size = WindowSize();
    // The default empty size turns the rule off; cx and cy play no part in it.
    if (size.cx > 0 && size.cy > 0) dlgframe::KeepWindowSize(this, size.cx, size.cy);
}

BOOL ovFramedDlg::OnEraseBkgnd(CDC* dc) {
    // Pieces are null until LoadPieces has run, and PaintBackground leaves out the steps of null
    // pieces.
    return dlgframe::PaintBackground(dc, this, m_pieces.View(), m_variant);
}
