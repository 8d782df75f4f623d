/*
 * Turns PNG resources into caller-owned bitmaps, image list entries or scaled drawings, each by
 * way of a temporary CGdiPlusBitmapResource.
 */
#include "platform/widgetkit/ResourceImages.h"

#include "platform/widgetkit/CGdiPlusBitmapResource.h"

#include <memory>

HBITMAP LoadPngBitmap(UINT id, const wchar_t* type) {
    auto image = std::make_unique<CGdiPlusBitmapResource>();
    // The result can be ignored: a failed load leaves the image empty, and GetHBITMAP then gives
    // null.
    image->Load(id, type, nullptr);
    return image->GetHBITMAP();
}

int AddPngImage(CImageList& list, UINT id, COLORREF mask) {
    HBITMAP bitmap = LoadPngBitmap(id, L"PNG");
    const int index = list.Add(bitmap, mask);
    // The bitmap belongs to this function, so it goes whether or not Add succeeded.
    DeleteObject(bitmap);
    return index;
}

bool DrawIconResource(CDC* dc, int x, int y, int width, int height, UINT iconId) {
    if (!dc || iconId == 0) return false;
    CGdiPlusBitmapResource icon;
    if (!icon.Load(iconId, L"PNG", nullptr)) return false;
    QImage scaled = icon.Image().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    dc->DrawImage(scaled, x, y);
    return true;
}
