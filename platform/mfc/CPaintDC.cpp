/*
 * Borrows the painter of the window's running paint; outside one, the DC stays unattached.
 */
#include "platform/mfc/CPaintDC.h"

CPaintDC::CPaintDC(CWnd* wnd) {
    CDC* current = wnd ? wnd->CurrentPaintDC() : nullptr;
    if (!current || !current->Painter()) return;
    CRect clip;
    current->GetClipBox(&clip);
    AttachPainter(current->Painter(), clip);
}

CPaintDC::~CPaintDC() { DetachPainter(); }
