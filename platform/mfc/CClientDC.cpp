#include "platform/mfc/CClientDC.h"

CClientDC::CClientDC(CWnd* wnd) {
    CreateCompatibleDC(nullptr);
    QWidget* widget = wnd ? wnd->Widget() : nullptr;
    CRect rc;
    if (widget) wnd->GetClientRect(&rc);
    m_bitmap.CreateCompatibleBitmap(nullptr, rc.Width(), rc.Height());
    // Rendered before the bitmap is selected: the render needs the image free of other painters.
    if (widget) widget->render(m_bitmap.Image(), QPoint(), QRegion(), QWidget::DrawWindowBackground);
    SelectObject(&m_bitmap);
}

CClientDC::~CClientDC() { SelectObject(static_cast<CBitmap*>(nullptr)); }
