/*
 * Draws the link text underlined over the background and hands the address to the page opener when
 * the left mouse button is released. Text and address are separate: SetLinkText repaints, while
 * SetHyperLink only changes what the next click opens.
 */
#include "platform/widgetkit/ovHyperLink.h"

#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CPaintDC.h"
#include "platform/mfc/WndHost.h"

#include "platform/win32/PageOpener.h"

BEGIN_MESSAGE_MAP(ovHyperLink, CStatic)
    ON_WM_PAINT()
    ON_WM_LBUTTONUP()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

QWidget* ovHyperLink::CreateControlWidget(QWidget* parent, const res::DlgItem&) { return new WndHost<QWidget>(parent); }

void ovHyperLink::SetLinkText(std::wstring_view text) {
    m_strText = CString(text);
    Invalidate();
}

void ovHyperLink::SetHyperLink(std::wstring_view address) { m_strAddress = CString(address); }

bool ovHyperLink::Open() const { return shell::OpenPage(m_strAddress.str()); }

void ovHyperLink::OnPaint() {
    CPaintDC dc(this);
    if (!dc.Painter() || !m_pWidget) return;
    // A copy of the widget's font, so the underline does not reach the widget itself.
    QFont f = m_pWidget->font();
    f.setUnderline(true);
    dc.Painter()->setFont(f);
    CRect rc;
    GetClientRect(&rc);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 121, 255));
    // The two low style bits hold the alignment; anything but centre or right is drawn to the
    // left.
    const UINT align = (GetStyle() & 3) == SS_CENTER ? DT_CENTER : (GetStyle() & 3) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    dc.DrawText(m_strText.str(), &rc, align | DT_WORDBREAK | DT_NOPREFIX);
}

void ovHyperLink::OnLButtonUp(UINT, CPoint) { Open(); }

BOOL ovHyperLink::OnSetCursor(CWnd*, UINT, UINT) {
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    // TRUE ends the handling of the message, so the default cursor does not replace the hand.
    return TRUE;
}
