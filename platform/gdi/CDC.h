#pragma once
// A drawing context over QPainter. A memory DC draws into the bitmap selected into it and
// can be read by blits; a window DC draws on the painter of a paint event. Stretches are
// nearest-neighbour, as GDI's default stretch mode.
#include "platform/gdi/CBitmap.h"
#include "platform/gdi/CFont.h"
#include "platform/gdi/GdiTypes.h"

#include <QPainter>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

struct TEXTMETRICW {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
};
using TEXTMETRIC = TEXTMETRICW;

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Draws on a painter owned elsewhere; clip is the area it may paint, in device pixels.
    void AttachPainter(QPainter* painter, const CRect& clip);
    void DetachPainter();
    // A DC on a window outside painting: it measures text and, as a blit source, reads what
    // snapshot renders (taken at the first read); drawing on it draws nothing.
    void AttachWindow(std::function<QImage()> snapshot);
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    BOOL IsPrinting() const { return m_bPrinting; }

    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* SelectObject(CFont* font);

    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const { return m_origin; }
    int GetClipBox(CRect* rect) const;

    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
    // Copies the source area, leaving out the pixels of exactly the transparent colour.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc,
                        COLORREF transparent);

    void FillSolidRect(const CRect& rect, COLORREF colour);
    void FillSolidRect(int x, int y, int w, int h, COLORREF colour);
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF colour);
    int SetBkMode(int mode);
    int DrawText(std::wstring_view text, CRect* rect, UINT format);
    BOOL TextOut(int x, int y, std::wstring_view text);
    // Measured in the selected font, else a paint DC's window font, else the default font.
    CSize GetTextExtent(std::wstring_view text) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    int GetDeviceCaps(int index) const;

    // The font of a DC that has none selected: bold DejaVu Sans whose cell height (tmHeight) is
    // 16 pixels at 96 DPI, scaled with the screen DPI.
    static QFont DefaultFont();

    // GDI+ image drawing: alpha-blended at its own size, or scaled into the rectangle.
    void DrawImage(const QImage& image, int x, int y);
    void DrawImage(const QImage& image, const CRect& dest);

    QPainter* Painter() const { return m_painter; }
    // The selected bitmap of a memory DC; null for a window DC.
    const QImage* SurfaceImage() const;
    QRect ToDevice(int x, int y, int w, int h) const { return QRect(x - m_origin.x, y - m_origin.y, w, h); }

protected:
    BOOL m_bPrinting = FALSE;

private:
    void ApplyFont();
    void ApplyTextFont();
    QFont MeasureFont() const;
    QImage SourceArea(CDC* src, int xSrc, int ySrc, int wSrc, int hSrc) const;

    QPainter* m_painter = nullptr;
    std::unique_ptr<QPainter> m_ownPainter;
    bool m_memory = false;
    CBitmap* m_pBitmap = nullptr;
    CFont* m_pFont = nullptr;
    CRect m_clip;
    std::function<QImage()> m_snapshot;
    mutable std::optional<QImage> m_snapshotImage;
    CPoint m_origin;
    COLORREF m_textColour = RGB(0, 0, 0);
    COLORREF m_bkColour = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
};

QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);
