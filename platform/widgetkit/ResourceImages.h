#pragma once
// Loading the program's images: PNG resources as bitmaps and the program icon.
#include "platform/gdi/CDC.h"
#include "platform/gdi/CImageList.h"

// A bitmap the caller owns, or null when the resource is missing.
HBITMAP LoadPngBitmap(UINT id, const wchar_t* type);
// Adds a PNG resource to the list with the mask colour; the index, -1 when the resource is missing.
int AddPngImage(CImageList& list, UINT id, COLORREF mask);
// Draws an icon resource scaled to the size at (x, y); false without a DC, with id 0 or when the
// icon is missing.
bool DrawIconResource(CDC* dc, int x, int y, int width, int height, UINT iconId);
