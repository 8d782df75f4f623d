/*
 * Draws the skin images unstretched into a memory DC, builds the stretched picture from them in a
 * second bitmap, and copies that back before the result goes to the target. Two surfaces are
 * needed so that each stretch reads original pixels, not ones already stretched.
 */
#include "mainwnd/MainBackground.h"

#include "app/ovMemDC.h"
#include "mainwnd/MainLayout.h"

namespace {

// The skin's own measures: the main image's size, the fixed left band, the stretched band.
constexpr int kSkinWidth = 1016;
constexpr int kSkinHeight = 661;
constexpr int kLeftBand = 145;
constexpr int kMiddleBand = kSkinWidth - kLeftBand;
// The minimum height 695 less this band is 661, so there the main image meets the bottom band with
// no gap.
constexpr int kBottomBand = 34;

// Folds null and not loaded into null, so later steps test just the pointer.
const CGdiPlusBitmapResource* Loaded(const CGdiPlusBitmapResource* image) {
    return image && image->IsLoaded() ? image : nullptr;
}

} // namespace

BOOL PaintMainBackground(CDC* target, const CRect& client, const MainSkin& skin) {
    const int w = client.Width(), h = client.Height();
    const CGdiPlusBitmapResource* main = Loaded(skin.main);
    const CGdiPlusBitmapResource* bottom = Loaded(skin.bottom);
    // Filler images are dropped when there is nothing to fill, which also keeps the stretch sizes
    // below positive.
    const CGdiPlusBitmapResource* row = h > mainlayout::kMinHeight ? Loaded(skin.row) : nullptr;
    const CGdiPlusBitmapResource* column = w > kSkinWidth ? Loaded(skin.column) : nullptr;
    const CGdiPlusBitmapResource* separator = Loaded(skin.separator);
    const int s = separator ? separator->GetWidth() : 0;
    const CPoint sep = mainlayout::SeparatorPos(client, s);

    ovMemDC mem(target, &client);
    if (main) mem.DrawImage(main->Image(), 0, 0);
    if (bottom) mem.DrawImage(bottom->Image(), 0, h - kBottomBand);
    if (row) mem.DrawImage(row->Image(), 0, kSkinHeight);
    if (column) mem.DrawImage(column->Image(), kSkinWidth, 0);
    if (separator) mem.DrawImage(separator->Image(), sep.x, sep.y);

    CDC scratch;
    scratch.CreateCompatibleDC(&mem);
    CBitmap scratchBitmap;
    // Made from mem because a new memory DC holds a monochrome bitmap, and one compatible with
    // scratch would be monochrome too.
    scratchBitmap.CreateCompatibleBitmap(&mem, w, h);
    CBitmap* old = scratch.SelectObject(&scratchBitmap);
    if (main) scratch.BitBlt(0, 0, kSkinWidth, kSkinWidth, &mem, 0, 0, SRCCOPY);
    if (row) {
        // At height 800 this is 105 rows, from y 661 up to the bottom band at 766.
        const int rows = h - mainlayout::kMinHeight;
        scratch.StretchBlt(0, kSkinHeight, kLeftBand, rows, &mem, 0, kSkinHeight, kLeftBand, 1, SRCCOPY);
        scratch.StretchBlt(kLeftBand, kSkinHeight, w - kLeftBand, rows, &mem, kLeftBand, kSkinHeight, kMiddleBand, 1, SRCCOPY);
    }
    // One pixel column is repeated: at width 1200 it fills 184 columns.
    if (column) scratch.StretchBlt(kSkinWidth, 0, w - kSkinWidth, kSkinHeight, &mem, kSkinWidth, 0, 1, kSkinHeight, SRCCOPY);
    if (bottom) {
        const int top = h - kBottomBand;
        scratch.BitBlt(0, top, kLeftBand, kBottomBand, &mem, 0, top, SRCCOPY);
        scratch.StretchBlt(kLeftBand, top, w - kLeftBand, kBottomBand, &mem, kLeftBand, top, kMiddleBand, kBottomBand, SRCCOPY);
    }
    // Copied last and unstretched, since the column fill would otherwise cover it in a wide
    // window.
    if (separator) scratch.BitBlt(sep.x, sep.y, s, separator->GetHeight(), &mem, sep.x, sep.y, SRCCOPY);
    mem.BitBlt(0, 0, w, h, &scratch, 0, 0, SRCCOPY);
    // The old bitmap goes back first, as GDI does not delete a bitmap still selected into a DC.
    scratch.SelectObject(old);
    return TRUE;
}
