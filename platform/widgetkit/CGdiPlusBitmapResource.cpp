/*
 * Looks up a PNG by id in the program's resource table and decodes it into an ARGB image, from
 * which bitmaps are made on request.
 */
#include "platform/widgetkit/CGdiPlusBitmapResource.h"

#include "res/ResourceTable.h"

#include <cwchar>

bool CGdiPlusBitmapResource::Load(UINT id, const wchar_t* type, void* module) {
    // The old image goes first, so a failed load leaves the object empty.
    m_image = QImage();
    if (module || !type || std::wcscmp(type, L"PNG") != 0) return false;
    std::string_view bytes = res::FindPng(id);
    if (bytes.empty()) return false;
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG")) return false;
    m_image = img.convertToFormat(QImage::Format_ARGB32);
    return true;
}

HBITMAP CGdiPlusBitmapResource::GetHBITMAP() const { return CreateBitmapFromImage(m_image); }
