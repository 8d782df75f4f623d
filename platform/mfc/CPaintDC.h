#pragma once
// The DC of a window's paint: valid while its OnPaint runs.
#include "platform/mfc/CWnd.h"

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
};
