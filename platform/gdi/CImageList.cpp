/*
 * Cuts bitmaps into equally sized cells with the mask colour made transparent, and draws single
 * cells through a device context. Create has to succeed before Add accepts anything.
 */
#include "platform/gdi/CImageList.h"

#include "platform/gdi/CDC.h"

BOOL CImageList::Create(int cx, int cy, UINT, int initial, int) {
    m_created = cx > 0 && cy > 0;
    m_cx = cx;
    m_cy = cy;
    m_images.clear();
    m_images.reserve(static_cast<size_t>(std::max(initial, 0)));
    return m_created ? TRUE : FALSE;
}

BOOL CImageList::DeleteImageList() {
    m_created = false;
    m_images.clear();
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    return Add(bitmap ? bitmap->GetSafeHandle() : nullptr, mask);
}

int CImageList::Add(HBITMAP bitmap, COLORREF mask) {
    // A created list also has m_cx above zero, which the division below relies on.
    if (!m_created || !bitmap) return -1;
    QImage img = bitmap->image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out on both sides, so a pixel matches by colour alone.
    const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask)) & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    // A strip wider than one image adds one image per cell, as the platform list does.
    int cells = std::max(1, img.width() / m_cx);
    // With 16-pixel cells a 50-pixel strip adds three images and drops its last 2 columns; in a
    // list of 4 they get indexes 4 to 6, and 4 is returned.
    int first = GetImageCount();
    for (int i = 0; i < cells; ++i) m_images.push_back(img.copy(i * m_cx, 0, m_cx, m_cy));
    return first;
}

const QImage* CImageList::Image(int index) const {
    return index >= 0 && index < GetImageCount() ? &m_images[static_cast<size_t>(index)] : nullptr;
}

BOOL CImageList::Draw(CDC* dc, int index, CPoint at, UINT) const {
    const QImage* img = Image(index);
    if (!dc || !img) return FALSE;
    dc->DrawImage(*img, at.x, at.y);
    return TRUE;
}
