#pragma once
// GDI bitmaps: a handle is an owned image; CBitmap is the object that holds one.
#include "platform/gdi/GdiTypes.h"

#include <QImage>
#include <string_view>

struct GdiBitmap {
    QImage image;
};
using HBITMAP = GdiBitmap*;

// Releases a bitmap handle made by one of the functions below.
BOOL DeleteObject(HBITMAP bitmap);
// A 32-bit bitmap with alpha from PNG bytes; null when they do not decode.
HBITMAP CreateBitmapFromPng(std::string_view pngBytes);
HBITMAP CreateBitmapFromImage(const QImage& image);

class CDC;

class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // An opaque bitmap of the size, black, as the screen's compatible bitmaps are.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL Attach(HBITMAP bitmap);
    HBITMAP Detach();
    BOOL DeleteObject();
    HBITMAP GetSafeHandle() const { return m_hBitmap; }
    operator HBITMAP() const { return m_hBitmap; }
    CSize GetBitmapDimension() const;

    QImage* Image() { return m_hBitmap ? &m_hBitmap->image : nullptr; }

private:
    HBITMAP m_hBitmap = nullptr;
};
