#pragma once
// The main window's geometry in client pixels: the minimum client size, the place of every
// control for a laid-out client rectangle, and the rule that keeps a dragged frame at the
// minimum.
#include "platform/gdi/GdiTypes.h"

#include <cstddef>

namespace mainlayout {

inline constexpr int kMinWidth = 1088;
inline constexpr int kMinHeight = 695;

// The toolbar, left to right.
inline constexpr UINT kToolRow[] = {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4011, 4012, 4010, 4013};

// The client rectangle a WM_SIZE lays out for: (0, 0, cx, cy), never below the minimum.
CRect ClientRect(int cx, int cy);

// The toolbar button at that index of kToolRow (the same for every client size).
CRect ToolButtonRect(size_t index);
CRect AboutRect(const CRect& client);
CRect ExportRect(const CRect& client);
// The separator image (separatorWidth wide) sits left of About and Export; the quick search
// ends 54 pixels further left.
CPoint SeparatorPos(const CRect& client, int separatorWidth);
CRect SearchButtonRect(const CRect& client, int separatorWidth);
CRect SearchEditRect(const CRect& client, int separatorWidth);
CRect StatusLineRect(const CRect& client);
// Every pixel beyond the minimum goes to the list; at 144 and 192 DPI it ends 12 pixels higher.
CRect ListRect(const CRect& client, int dpi);

// WM_SIZING: a drag rectangle (outer, screen coordinates) whose client area would be narrower
// or lower than the minimum is widened or heightened on the dragged edge. frame is the outer
// size minus the client size.
void KeepMinimumSize(UINT edge, CRect& rect, CSize frame);

} // namespace mainlayout
