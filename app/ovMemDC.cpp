/*
 * Redirects drawing to a bitmap and copies it back in the destructor, so the target DC must
 * outlive the object.
 */
#include "app/ovMemDC.h"

ovMemDC::ovMemDC(CDC* pDC, const CRect* rect) : m_pDC(pDC), m_bMemDC(pDC && !pDC->IsPrinting()) {
    if (!pDC) return;
    if (!m_bMemDC) {
        // A printer draws straight to the target.
        m_bPrinting = pDC->IsPrinting();
        CRect clip;
        pDC->GetClipBox(&clip);
        AttachPainter(pDC->Painter(), clip);
        return;
    }
    CreateCompatibleDC(pDC);
    if (!rect || rect->IsRectNull()) pDC->GetClipBox(&m_rect);
    else m_rect = *rect;
    m_bitmap.CreateCompatibleBitmap(pDC, m_rect.Width(), m_rect.Height());
    m_oldBitmap = SelectObject(&m_bitmap);
    // For a buffered area starting at (10, 20), the target point (10, 20) lands on bitmap pixel
    // (0, 0).
    SetWindowOrg(m_rect.left, m_rect.top);
}

ovMemDC::~ovMemDC() {
    if (!m_pDC) return;
    if (m_bMemDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
        // m_bitmap is destroyed before the base DC, so it must not stay selected.
        SelectObject(m_oldBitmap);
    } else {
        DetachPainter();
    }
}
