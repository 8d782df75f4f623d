#pragma once
// A PNG resource of the program held as an image for drawing.
#include "platform/gdi/CBitmap.h"

#include <QImage>

class CGdiPlusBitmapResource {
public:
    CGdiPlusBitmapResource() = default;
    virtual ~CGdiPlusBitmapResource() = default;

    // True when the resource exists and decodes. Only the type "PNG" and the program's own
    // module (null) are known.
    bool Load(UINT id, const wchar_t* type, void* module = nullptr);
    // A new bitmap of the image that the caller owns (DeleteObject); null when nothing is loaded.
    HBITMAP GetHBITMAP() const;
    bool IsLoaded() const { return !m_image.isNull(); }
    const QImage& Image() const { return m_image; }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }

private:
    QImage m_image;
};
