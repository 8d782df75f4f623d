/*
 * Turns GDI-style drawing calls into QPainter calls. A context paints through m_painter, which is
 * either borrowed from a paint event or owned and opened on the bitmap selected into a memory DC;
 * without a painter the drawing calls do nothing. Coordinates go through ToDevice, which subtracts
 * the window origin, and blits take their pixels from the source context's bitmap or window
 * snapshot. The selected font, the colours and the origin belong to the context and survive a
 * change of target.
 */
#include "platform/gdi/CDC.h"

#include "platform/gdi/ScreenDpi.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <map>

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

CDC::~CDC() { DeleteDC(); }

void CDC::AttachPainter(QPainter* painter, const CRect& clip) {
    DeleteDC();
    m_painter = painter;
    m_clip = clip;
    // A font selected earlier has to be set again, because this painter has not seen it yet.
    ApplyFont();
}

void CDC::DetachPainter() {
    // An owned painter belongs to the selected bitmap and stays; a borrowed one is forgotten
    // without being ended.
    if (!m_ownPainter) m_painter = nullptr;
}

void CDC::AttachWindow(std::function<QImage()> snapshot) {
    DeleteDC();
    m_snapshot = std::move(snapshot);
}

BOOL CDC::CreateCompatibleDC(CDC*) {
    DeleteDC();
    m_memory = true;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    // The selected bitmap's image must still exist here, since the owned painter is open on it.
    if (m_ownPainter) m_ownPainter->end();
    m_ownPainter.reset();
    m_painter = nullptr;
    m_pBitmap = nullptr;
    m_memory = false;
    m_snapshot = nullptr;
    m_snapshotImage.reset();
    return TRUE;
}

// Works on a memory DC; other contexts return null and keep their target. The painter on the old
// bitmap is ended before one is opened on the new, and a null or empty bitmap leaves the DC with
// nothing to draw on. The bitmap stays the caller's and must outlive its selection.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* old = m_pBitmap;
    if (!m_memory) return nullptr;
    if (m_ownPainter) m_ownPainter->end();
    m_ownPainter.reset();
    m_painter = nullptr;
    m_pBitmap = bitmap;
    if (bitmap && bitmap->Image()) {
        m_ownPainter = std::make_unique<QPainter>(bitmap->Image());
        m_painter = m_ownPainter.get();
        m_clip = CRect(0, 0, bitmap->Image()->width(), bitmap->Image()->height());
        ApplyFont();
    }
    return old;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* old = m_pFont;
    // Just the pointer is kept, so the font must stay alive while it is selected.
    m_pFont = font;
    ApplyFont();
    return old;
}

void CDC::ApplyFont() {
    if (m_painter && m_pFont && m_pFont->IsValid()) m_painter->setFont(m_pFont->ToQFont());
}

void CDC::ApplyTextFont() {
    // A memory DC's text starts in the default font; a paint DC's in its window's.
    if (m_painter && m_memory && !(m_pFont && m_pFont->IsValid())) m_painter->setFont(DefaultFont());
}

// Makes the same choice of font as the text drawing calls, so that measured and drawn text agree.
QFont CDC::MeasureFont() const {
    if (m_pFont && m_pFont->IsValid()) return m_pFont->ToQFont();
    return m_painter && !m_memory ? m_painter->font() : DefaultFont();
}

QFont CDC::DefaultFont() {
    // Kept for each DPI, because the search below builds metrics for one size after another.
    static std::map<int, QFont> byDpi;
    const int dpi = AfxGetDpi();
    auto it = byDpi.find(dpi);
    if (it != byDpi.end()) return it->second;
    // Adding 48 rounds to the nearest pixel: at 100 DPI the exact cell is 16.67 and (1600 + 48) /
    // 96 gives 17.
    const int cell = (16 * dpi + 48) / 96;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The largest character size whose cell fits.
    for (int px = 1; px <= cell; ++px) {
        QFont next = font;
        next.setPixelSize(px);
        // Size 1 is taken untested, so the font has a pixel size even if no size fits the cell.
        if (px > 1 && QFontMetrics(next).height() > cell) break;
        font = next;
    }
    return byDpi.emplace(dpi, font).first->second;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    CPoint old = m_origin;
    m_origin = CPoint(x, y);
    return old;
}

int CDC::GetClipBox(CRect* rect) const {
    if (!rect) return 0;
    *rect = m_clip;
    // The clip is held in device pixels, and adding the origin undoes ToDevice: with the origin at
    // x = 10, a clip from 0 to 100 is reported as 10 to 110.
    rect->OffsetRect(m_origin.x, m_origin.y);
    return 1;
}

const QImage* CDC::SurfaceImage() const {
    if (m_pBitmap) return m_pBitmap->Image();
    if (!m_snapshot) return nullptr;
    // The window is rendered once; later reads see the same picture until DeleteDC drops it.
    if (!m_snapshotImage) m_snapshotImage = m_snapshot();
    return &*m_snapshotImage;
}

QImage CDC::SourceArea(CDC* src, int xSrc, int ySrc, int wSrc, int hSrc) const {
    const QImage* img = src ? src->SurfaceImage() : nullptr;
    if (!img || wSrc <= 0 || hSrc <= 0) return {};
    // The result has the requested size even where the area runs past the image; Qt fills that
    // part with zero pixels. Being a separate copy, it also allows a blit from a context onto
    // itself.
    return img->copy(src->ToDevice(xSrc, ySrc, wSrc, hSrc));
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop) {
    return StretchBlt(x, y, w, h, src, xSrc, ySrc, w, h, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD) {
    if (!m_painter || w <= 0 || h <= 0) return FALSE;
    QImage part = SourceArea(src, xSrc, ySrc, wSrc, hSrc);
    if (part.isNull()) return FALSE;
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Source mode replaces the destination pixels, alpha included, where the default mode would
    // blend.
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    m_painter->drawImage(ToDevice(x, y, w, h), part);
    m_painter->restore();
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc,
                         COLORREF transparent) {
    if (!m_painter || w <= 0 || h <= 0) return FALSE;
    QImage part = SourceArea(src, xSrc, ySrc, wSrc, hSrc);
    if (part.isNull()) return FALSE;
    // Scaling comes before the colour test and picks nearest pixels; smoothing would mix the
    // transparent colour into its neighbours, and the mixtures would no longer match it.
    if (part.size() != QSize(w, h)) part = part.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    part = part.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    for (int row = 0; row < part.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        // Matching pixels become fully transparent and the rest fully opaque, so the source's own
        // alpha is lost. With RGB(255, 0, 255) as the transparent colour, 0x80FF00FF becomes 0 and
        // 0x80102030 becomes 0xFF102030.
        for (int col = 0; col < part.width(); ++col)
            line[col] = (line[col] & 0xFFFFFF) == (key & 0xFFFFFF) ? 0u : (line[col] | 0xFF000000u);
    }
    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->drawImage(ToDevice(x, y, w, h).topLeft(), part);
    m_painter->restore();
    return TRUE;
}

void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
    FillSolidRect(rect.left, rect.top, rect.Width(), rect.Height(), colour);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF colour) {
    if (!m_painter) return;
    m_painter->fillRect(ToDevice(x, y, w, h), ToQColor(colour));
    // As in GDI, the fill colour stays on as the background colour of later opaque text.
    m_bkColour = colour;
}

COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(m_textColour, colour); }
COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(m_bkColour, colour); }
int CDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }

// DT_VCENTER and DT_BOTTOM count only together with DT_SINGLELINE; other text starts at the top.
// DT_CENTER wins when DT_RIGHT is set too.
static int QtAlignment(UINT format) {
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else
        flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    return flags;
}

int CDC::DrawText(std::wstring_view text, CRect* rect, UINT format) {
    if (!m_painter || !rect) return 0;
    ApplyTextFont();
    const QRect r = ToDevice(rect->left, rect->top, rect->Width(), rect->Height());
    QString s = QString::fromStdWString(std::wstring(text));
    if (format & DT_SINGLELINE) s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_painter->save();
    if (!(format & DT_NOCLIP)) m_painter->setClipRect(r);
    // Shortening needs the font already set, and comes before the bounds are taken so that the
    // background fill covers the text really drawn.
    if (format & DT_END_ELLIPSIS) s = m_painter->fontMetrics().elidedText(s, Qt::ElideRight, r.width());
    QRect bound = m_painter->boundingRect(r, QtAlignment(format), s);
    if (m_bkMode == OPAQUE) m_painter->fillRect(bound, ToQColor(m_bkColour));
    m_painter->setPen(ToQColor(m_textColour));
    m_painter->drawText(r, QtAlignment(format), s);
    m_painter->restore();
    return bound.height();
}

BOOL CDC::TextOut(int x, int y, std::wstring_view text) {
    if (!m_painter) return FALSE;
    ApplyTextFont();
    QString s = QString::fromStdWString(std::wstring(text));
    QRect r = m_painter->fontMetrics().boundingRect(s);
    // Font metrics give a rectangle relative to the baseline, with a negative top; moving its
    // corner makes (x, y) the top left of the text.
    r.moveTo(ToDevice(x, y, 0, 0).topLeft());
    if (m_bkMode == OPAQUE) m_painter->fillRect(r, ToQColor(m_bkColour));
    m_painter->setPen(ToQColor(m_textColour));
    m_painter->drawText(r, Qt::AlignLeft | Qt::AlignTop, s);
    return TRUE;
}

CSize CDC::GetTextExtent(std::wstring_view text) const {
    QFontMetrics fm(MeasureFont());
    QString s = QString::fromStdWString(std::wstring(text));
    return CSize(fm.horizontalAdvance(s), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    if (!metrics) return FALSE;
    const QFont font = MeasureFont();
    const QFontMetrics fm(font);
    metrics->tmHeight = fm.height();
    metrics->tmAscent = fm.ascent();
    metrics->tmDescent = fm.descent();
    // The part of the cell beyond the character size: a height of 19 for a 16-pixel font gives 3.
    metrics->tmInternalLeading = std::max(0, fm.height() - QFontInfo(font).pixelSize());
    metrics->tmExternalLeading = std::max(0, fm.leading());
    metrics->tmAveCharWidth = fm.averageCharWidth();
    metrics->tmMaxCharWidth = fm.maxWidth();
    metrics->tmWeight = font.weight();
    return TRUE;
}

int CDC::GetDeviceCaps(int index) const { return index == LOGPIXELSX || index == LOGPIXELSY ? AfxGetDpi() : 0; }

void CDC::DrawImage(const QImage& image, int x, int y) {
    if (!m_painter || image.isNull()) return;
    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->drawImage(ToDevice(x, y, 0, 0).topLeft(), image);
    m_painter->restore();
}

void CDC::DrawImage(const QImage& image, const CRect& dest) {
    if (!m_painter || image.isNull()) return;
    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->drawImage(ToDevice(dest.left, dest.top, dest.Width(), dest.Height()), image);
    m_painter->restore();
}
