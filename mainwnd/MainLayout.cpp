/*
 * Computes every control's place from the client rectangle alone, keeping no state. Toolbar
 * buttons have fixed places, the header controls and status line hang off the right edge, and the
 * list takes up the remaining growth. The functions expect a rectangle from ClientRect, whose
 * minimum keeps the controls from running into each other.
 */
#include "mainwnd/MainLayout.h"

#include "platform/mfc/WinStyles.h"

#include <algorithm>

namespace mainlayout {
namespace {

CRect At(int x, int y, int width, int height) { return CRect(x, y, x + width, y + height); }

// The right edge of the quick search: the Search button's left edge.
int SearchRight(const CRect& client, int separatorWidth) { return client.Width() - 102 - separatorWidth - 54; }

// A corner counts for both axes: WMSZ_TOPLEFT moves the left edge and the top.
bool MovesLeft(UINT edge) { return edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT; }
bool MovesRight(UINT edge) { return edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT; }
bool MovesTop(UINT edge) { return edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT; }
bool MovesBottom(UINT edge) { return edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT; }

} // namespace

// Each axis is raised separately: 1200 by 400 is laid out as 1200 by 695.
CRect ClientRect(int cx, int cy) { return CRect(0, 0, std::max(cx, kMinWidth), std::max(cy, kMinHeight)); }

// The last index, 12, starts at 158 + 852 = 1010 and ends at 1081, inside the minimum width 1088.
CRect ToolButtonRect(size_t index) { return At(158 + 71 * static_cast<int>(index), 69, 71, 60); }

CRect AboutRect(const CRect& client) { return At(client.Width() - 44, 11, 30, 30); }

CRect ExportRect(const CRect& client) { return At(client.Width() - 88, 11, 30, 30); }

CPoint SeparatorPos(const CRect& client, int separatorWidth) { return CPoint(client.Width() - 102 - separatorWidth, 11); }

CRect SearchButtonRect(const CRect& client, int separatorWidth) {
    return At(SearchRight(client, separatorWidth), 11, 40, 30);
}

// Shares its right edge with the button's left: at width 1088 and a separator of 1, the edit spans
// 671 to 931 and the button 931 to 971.
CRect SearchEditRect(const CRect& client, int separatorWidth) {
    const int right = SearchRight(client, separatorWidth);
    return CRect(right - 260, 11, right, 41);
}

CRect StatusLineRect(const CRect& client) { return At(client.Width() - 280, client.Height() - 27, 280, 20); }

CRect ListRect(const CRect& client, int dpi) {
    const int bottomMargin = dpi == 144 || dpi == 192 ? 45 : 33;
    return CRect(168, 139, client.Width() - 16, client.Height() - bottomMargin);
}

// Only the dragged edge moves, so the opposite one stays put. With a frame 16 wide and right at
// 1500, a left drag stops at 1500 - 1088 - 16 = 396. A purely vertical drag never alters the
// width.
void KeepMinimumSize(UINT edge, CRect& rect, CSize frame) {
    if (rect.Width() - frame.cx < kMinWidth) {
        if (MovesLeft(edge)) rect.left = rect.right - kMinWidth - frame.cx;
        else if (MovesRight(edge)) rect.right = rect.left + kMinWidth + frame.cx;
    }
    if (rect.Height() - frame.cy < kMinHeight) {
        if (MovesTop(edge)) rect.top = rect.bottom - kMinHeight - frame.cy;
        else if (MovesBottom(edge)) rect.bottom = rect.top + kMinHeight + frame.cy;
    }
}

} // namespace mainlayout
