/*
 * Makes, hands over and frees the heap images behind bitmap handles. A handle has one owner:
 * Attach takes it over, Detach gives it up to the caller, and the destructor frees what is still
 * held.
 */
#include "platform/gdi/CBitmap.h"

BOOL DeleteObject(HBITMAP bitmap) {
    if (!bitmap) return FALSE;
    delete bitmap;
    return TRUE;
}

HBITMAP CreateBitmapFromPng(std::string_view pngBytes) {
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()), static_cast<int>(pngBytes.size()), "PNG"))
        return nullptr;
    return CreateBitmapFromImage(img);
}

HBITMAP CreateBitmapFromImage(const QImage& image) {
    if (image.isNull()) return nullptr;
    return new GdiBitmap{image.convertToFormat(QImage::Format_ARGB32)};
}

CBitmap::~CBitmap() { DeleteObject(); }

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    // Frees a bitmap held from before, so the object can be created again without a leak.
    DeleteObject();
    // Sizes below 1 become 1: a request for 0 by 20 gives a 1 by 20 image, not a null one.
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    img.fill(Qt::black);
    m_hBitmap = new GdiBitmap{img};
    return TRUE;
}

BOOL CBitmap::Attach(HBITMAP bitmap) {
    if (m_hBitmap || !bitmap) return FALSE;
    m_hBitmap = bitmap;
    return TRUE;
}

HBITMAP CBitmap::Detach() {
    HBITMAP h = m_hBitmap;
    m_hBitmap = nullptr;
    return h;
}

BOOL CBitmap::DeleteObject() {
    if (!m_hBitmap) return FALSE;
    ::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    return TRUE;
}

CSize CBitmap::GetBitmapDimension() const {
    return m_hBitmap ? CSize(m_hBitmap->image.width(), m_hBitmap->image.height()) : CSize();
}
