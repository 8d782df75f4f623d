#pragma once
// A list of equally sized images; images added with a mask colour draw that colour transparent.
#include "platform/gdi/CBitmap.h"

#include <vector>

class CDC;

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLORDDB = 0x00FE;
inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;

class CImageList {
public:
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    bool IsCreated() const { return m_created; }
    // Index of the new image, -1 when the list was not created or the bitmap is null.
    int Add(CBitmap* bitmap, COLORREF mask);
    int Add(HBITMAP bitmap, COLORREF mask);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    CSize GetImageSize() const { return CSize(m_cx, m_cy); }
    BOOL Draw(CDC* dc, int index, CPoint at, UINT style) const;
    const QImage* Image(int index) const;

private:
    bool m_created = false;
    int m_cx = 0;
    int m_cy = 0;
    std::vector<QImage> m_images;
};
