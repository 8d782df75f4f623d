/*
 * Small value types for drawing code, with no handles and no ownership. Colours pack into one
 * integer, geometry uses plain ints, and the constants at the end are codes that callers pass
 * along with them. Rectangles are half-open, which ties their size, emptiness and hit tests
 * together.
 */
#pragma once
// GDI value types: colours, points, sizes, rectangles, font descriptions and raster codes.
#include "platform/win32/WinTypes.h"

#include <algorithm>
#include <iterator>

using COLORREF = DWORD;

// Red sits in the lowest byte, so RGB(255, 128, 0) is 0x000080FF. Each part is masked to 8 bits,
// which makes 256 wrap to 0 instead of spilling into its neighbour.
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

struct CPoint {
    int x = 0;
    int y = 0;
    CPoint() = default;
    CPoint(int px, int py) : x(px), y(py) {}
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
    int cx = 0;
    int cy = 0;
    CSize() = default;
    CSize(int w, int h) : cx(w), cy(h) {}
    friend bool operator==(const CSize&, const CSize&) = default;
};

// The right and bottom edges lie outside the area: CRect(10, 10, 30, 20) is 20 wide and holds x
// from 10 to 29.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Empty means no area, while null means all four edges are 0: (5, 5, 5, 9) is empty but not
    // null.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    CPoint TopLeft() const { return {left, top}; }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    // Each side moves, so the width shrinks by twice dx. Nothing is clamped: a width of 10
    // deflated by 6 becomes -2, which IsRectEmpty reports as empty.
    void DeflateRect(int dx, int dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
    friend bool operator==(const CRect&, const CRect&) = default;
};

inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

struct LOGFONTW {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    wchar_t lfFaceName[LF_FACESIZE] = {};
};
using LOGFONT = LOGFONTW;

// Raster operations: only plain copies are drawn.
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0000;
// DT_LEFT is 0 and cannot be tested with &; left alignment is the absence of this bit and
// DT_RIGHT.
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
