#pragma once
// The main window's background: five skin images composed over the client area, the left 145
// pixels as they are, the band right of them stretched over the width, the column at x 1016
// repeated to the right and the row at y 661 repeated down to the bottom band.
#include "platform/gdi/CDC.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"

// The images; one that is null or did not load leaves its steps out.
struct MainSkin {
    const CGdiPlusBitmapResource* main = nullptr;       // 3120, 1016 x 661, top left
    const CGdiPlusBitmapResource* bottom = nullptr;     // 3121, 1016 x 34, under the list
    const CGdiPlusBitmapResource* row = nullptr;        // 3119, 1016 x 1, the height above 695
    const CGdiPlusBitmapResource* column = nullptr;     // 3118, 1 x 661, the width beyond 1016
    const CGdiPlusBitmapResource* separator = nullptr;  // 3111, 1 x 28, left of About and Export
};

// Paints the client rectangle (0, 0, W, H) off screen and copies it onto the target once.
// Returns TRUE.
BOOL PaintMainBackground(CDC* target, const CRect& client, const MainSkin& skin);
