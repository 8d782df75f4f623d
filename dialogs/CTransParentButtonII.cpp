/*
 * Draws and steps a toggle whose state number is used directly as an index into its image list.
 * SetInitialState sets the starting point, mouse releases step the state, and OnPaint draws the
 * image and caption over the background OnEraseBkgnd supplies. The owner learns of a click by
 * message and reads the new state through the getters.
 */
#include "dialogs/CTransParentButtonII.h"

#include "platform/mfc/CClientDC.h"
#include "platform/mfc/CPaintDC.h"
#include "platform/widgetkit/ResourceImages.h"

BEGIN_MESSAGE_MAP(CTransParentButtonII, CTransParentButton)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CTransParentButtonII::CTransParentButtonII() { InitImages(); }

void CTransParentButtonII::InitImages() {
    m_imgState.Create(14, 14, ILC_MASK | ILC_COLORDDB, 0, 5);
    // The load order fixes the meaning of the states: 3136 becomes index 0, 3137 index 1 and so
    // on.
    for (UINT id = 3136; id <= 3140; ++id) AddPngImage(m_imgState, id, RGB(255, 255, 255));
}

void CTransParentButtonII::SetInitialState(int state) {
    m_nState = state;
    m_nInitialState = state;
    Invalidate();
}

// Left empty because OnPaint does the drawing.
void CTransParentButtonII::DrawItem(LPDRAWITEMSTRUCT) {}

void CTransParentButtonII::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.SetBkMode(TRANSPARENT);
    m_imgState.Draw(&dc, m_nState, CPoint(5, (rc.Height() - 16) / 2), ILD_TRANSPARENT);
    if (m_font.IsValid()) dc.SelectObject(&m_font);
    dc.SetTextColor(RGB(60, 60, 60));
    CRect text(rc.left + 26, rc.top, rc.right, rc.bottom);
    dc.DrawText(GetWindowText().str(), &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

BOOL CTransParentButtonII::OnEraseBkgnd(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    // The first erase copies the owner's pixels and draws nothing, as they are already on screen.
    // Later erases reuse that copy, so the toggle should have its final place and size before the
    // first one. Without a parent nothing is stored, and the next erase tries again.
    if (!m_bBackStored) {
        CWnd* owner = GetParent();
        if (!owner) return TRUE;
        CRect inOwner;
        GetWindowRect(&inOwner);
        owner->ScreenToClient(&inOwner);
        CClientDC ownerDC(owner);
        m_bmpBack.CreateCompatibleBitmap(&ownerDC, rc.Width(), rc.Height());
        mem.SelectObject(&m_bmpBack);
        mem.BitBlt(0, 0, rc.Width(), rc.Height(), &ownerDC, inOwner.left, inOwner.top, SRCCOPY);
        mem.SelectObject(static_cast<CBitmap*>(nullptr));
        m_bBackStored = true;
        return TRUE;
    }
    mem.SelectObject(&m_bmpBack);
    dc->BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(static_cast<CBitmap*>(nullptr));
    return TRUE;
}

void CTransParentButtonII::OnLButtonUp(UINT, CPoint) {
    SetRedraw(FALSE);
    // With initial state 4, clicks give 0, 1, 4. Before SetInitialState both values are 0 and a
    // click leaves the state at 0.
    m_nState = m_nState == m_nInitialState ? 0 : m_nState == 1 ? m_nInitialState : m_nState + 1;
    Invalidate();
    SetRedraw(TRUE);
    // Posted rather than sent, so the owner handles it after this handler has returned.
    if (CWnd* owner = GetParent()) owner->PostMessage(WM_TOGGLE_CHANGED, 0, 0);
    Default();
}

void CTransParentButtonII::OnLButtonDown(UINT, CPoint) {
    SetRedraw(FALSE);
    Invalidate();
    SetRedraw(TRUE);
    Default();
}
