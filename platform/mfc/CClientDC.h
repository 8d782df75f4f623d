#pragma once
// The DC of a window's client area as a source of blits: it holds what the window paints there
// itself (its background and WM_PAINT, not its child windows) at the time it is made. Drawing on
// it does not reach the screen.
#include "platform/mfc/CWnd.h"

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    CBitmap m_bitmap;
};
