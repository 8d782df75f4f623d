/*
 * Keeps text, font and colour in its own members and paints them itself on a plain hosted widget.
 * The setters only store a value and ask for a repaint or pass the font on; OnPaint combines what
 * they stored with the alignment bits of the window style.
 */
#include "platform/widgetkit/ovStatic.h"

#include "platform/mfc/CPaintDC.h"
#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

BEGIN_MESSAGE_MAP(ovStatic, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

QWidget* ovStatic::CreateControlWidget(QWidget* parent, const res::DlgItem&) { return new WndHost<QWidget>(parent); }

void ovStatic::SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face, int flag) {
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfPitchAndFamily = pitchAndFamily;
    lf.lfWeight = flag ? FW_BOLD : FW_NORMAL;
    CFont::SetFaceName(lf, face ? face : L"");
    m_font.CreateFontIndirect(&lf);
    m_bTitle = flag != 0;
    // The defaults apply only until SetTextColor has been called once; after that a font change
    // leaves the colour alone.
    if (!m_bCustomColour) m_textColour = m_bTitle ? RGB(34, 40, 46) : RGB(64, 72, 80);
    SetFont(&m_font, TRUE);
}

COLORREF ovStatic::SetTextColor(COLORREF colour) {
    m_bCustomColour = true;
    COLORREF old = std::exchange(m_textColour, colour);
    Invalidate();
    return old;
}

void ovStatic::SetWindowText(std::wstring_view text) {
    m_strText = CString(text);
    Invalidate();
}

void ovStatic::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (m_font.IsValid()) dc.SelectObject(&m_font);
    else if (m_pWidget) dc.Painter()->setFont(m_pWidget->font());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_textColour);
    UINT align = (GetStyle() & 3) == SS_CENTER ? DT_CENTER : (GetStyle() & 3) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    // SS_LEFTNOWORDWRAP is 0x0C, so it needs the four-bit mask; the two-bit mask used for the
    // alignment sees 0 there and gives DT_LEFT.
    bool oneLine = m_bTitle || (GetStyle() & SS_CENTERIMAGE) || (GetStyle() & 0x0F) == SS_LEFTNOWORDWRAP;
    dc.DrawText(m_strText.str(), &rc, align | DT_NOPREFIX | (oneLine ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK));
}
