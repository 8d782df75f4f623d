#pragma once
// Loading the program's images: PNG resources as bitmaps and the program icon.
#include "platform/gdi/CDC.h"

// A bitmap the caller owns, or null when the resource is missing.
HBITMAP LoadPngBitmap(UINT id, const wchar_t* type);
// Draws an icon resource scaled to the size at (x, y); false without a DC, with id 0 or when the
// icon is missing.
bool DrawIconResource(CDC* dc, int x, int y, int width, int height, UINT iconId);
