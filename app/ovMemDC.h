#pragma once
// A double-buffering DC: drawing goes to an off-screen bitmap over the buffered area, in the
// target's coordinates, and reaches the target in one copy when the object goes.
#include "platform/gdi/CDC.h"

class ovMemDC : public CDC {
public:
    // An empty (0, 0, 0, 0) or null rectangle buffers the target's clip box.
    ovMemDC(CDC* pDC, const CRect* rect = nullptr);
    ~ovMemDC() override;
    ovMemDC(const ovMemDC&) = delete;
    ovMemDC& operator=(const ovMemDC&) = delete;

private:
    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
    CDC* m_pDC;
    CRect m_rect;
    BOOL m_bMemDC;
};
