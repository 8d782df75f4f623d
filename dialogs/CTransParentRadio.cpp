#include "dialogs/CTransParentRadio.h"

#include "platform/mfc/CPaintDC.h"

namespace {
constexpr COLORREF kLabelColour = RGB(0x3C, 0x3C, 0x3C);
constexpr int kLabelLeft = 20;
}

BEGIN_MESSAGE_MAP(CTransParentRadio, CTransParentButton)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CTransParentRadio::OnPaint() {
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    if (m_font.IsValid()) dc.SelectObject(&m_font);
    // The label moves out of the window text, so that the button's own drawing shows none.
    const CString text = GetWindowText();
    if (!text.IsEmpty()) {
        m_strLabel = text;
        SetWindowText(L"");
    }
    PaintItem(dc);
    if (m_strLabel.IsEmpty()) return;
    CRect rc;
    GetClientRect(&rc);
    rc.left = kLabelLeft;
    dc.SetTextColor(kLabelColour);
    dc.DrawText(m_strLabel.str(), &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
