/*
 * Draws a button from up to five images, one for each state, with the caption over them. The skin
 * setters store the images as given in m_source; ApplyTransparency derives m_faces from them, and
 * OnPaint draws from m_faces. The skin and the transparent colour can therefore be set in either
 * order. CurrentFace picks the state from the Qt button, and the Qt host sends clicks to the
 * parent window as WM_COMMAND.
 */
#include "platform/widgetkit/CxSkinButtonII.h"

#include "platform/mfc/CPaintDC.h"
#include "platform/mfc/WndHost.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"

#include <QPushButton>

namespace {

class SkinButtonHost : public WndHost<QPushButton> {
public:
    explicit SkinButtonHost(QWidget* parent) : WndHost<QPushButton>(parent) {
        setAutoDefault(false);
        setFlat(true);
        setAttribute(Qt::WA_Hover, true);
        QObject::connect(this, &QAbstractButton::clicked, [this] {
            CWnd* w = Wnd();
            if (w && w->GetParent())
                w->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->GetDlgCtrlID()), BN_CLICKED),
                                            reinterpret_cast<LPARAM>(w));
        });
    }

protected:
    void enterEvent(QEnterEvent* e) override {
        WndHost<QPushButton>::enterEvent(e);
        // CurrentFace reads underMouse, so crossing the button's edge has to cause a repaint for
        // the hover face to come and go.
        update();
    }
    void leaveEvent(QEvent* e) override {
        WndHost<QPushButton>::leaveEvent(e);
        update();
    }
};

// Id 0 and a failed load both give a null image, which OnPaint replaces with the normal face.
QImage Png(UINT id) {
    CGdiPlusBitmapResource r;
    return id && r.Load(id, L"PNG") ? r.Image() : QImage();
}

} // namespace

BEGIN_MESSAGE_MAP(CxSkinButtonII, CButton)
    ON_WM_PAINT()
END_MESSAGE_MAP()

QWidget* CxSkinButtonII::CreateControlWidget(QWidget* parent, const res::DlgItem&) { return new SkinButtonHost(parent); }

void CxSkinButtonII::SetTransparentBG(COLORREF colour) {
    m_transparent = colour;
    m_bTransparent = true;
    ApplyTransparency();
}

BOOL CxSkinButtonII::SetSkinByPNG(void* module, UINT normal, UINT pressed, UINT hover, UINT disabled, UINT focused, UINT,
                                  short, short, short) {
    if (module) return FALSE;
    // The order must match the Face enum, because the position here becomes the index into
    // m_source.
    const UINT ids[FaceCount] = {normal, pressed, hover, disabled, focused};
    for (int i = 0; i < FaceCount; ++i) m_source[static_cast<size_t>(i)] = Png(ids[i]);
    ApplyTransparency();
    // The normal image alone decides the result; another image that failed to load is not
    // reported.
    return m_source[Normal].isNull() ? FALSE : TRUE;
}

BOOL CxSkinButtonII::SetSkinByHBITMAP(HBITMAP normal, HBITMAP pressed, HBITMAP hover, HBITMAP disabled, HBITMAP focused,
                                      HBITMAP, short, short, short) {
    const HBITMAP faces[FaceCount] = {normal, pressed, hover, disabled, focused};
    // A null handle clears that face, so nothing of an earlier skin remains.
    for (int i = 0; i < FaceCount; ++i) m_source[static_cast<size_t>(i)] = faces[i] ? faces[i]->image : QImage();
    ApplyTransparency();
    return m_source[Normal].isNull() ? FALSE : TRUE;
}

void CxSkinButtonII::ApplyTransparency() {
    // COLORREF keeps red in the lowest byte and QRgb in the third, so the channels are repacked
    // and the alpha is masked off: RGB(255, 0, 128) becomes 0xFF0080.
    const QRgb key = qRgb(GetRValue(m_transparent), GetGValue(m_transparent), GetBValue(m_transparent)) & 0xFFFFFF;
    // Each run starts again from the source images, so pixels cleared for an earlier colour come
    // back when the colour changes.
    for (size_t i = 0; i < m_faces.size(); ++i) {
        QImage img = m_source[i].isNull() ? QImage() : m_source[i].convertToFormat(QImage::Format_ARGB32);
        if (m_bTransparent && !img.isNull())
            for (int y = 0; y < img.height(); ++y) {
                // The non-const scanLine detaches the image from any data it shares, so clearing
                // pixels here leaves m_source as it was.
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                // Alpha is left out of the comparison: a half-transparent pixel of the key colour
                // is cleared too.
                for (int x = 0; x < img.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
            }
        m_faces[i] = img;
    }
    Invalidate();
}

COLORREF CxSkinButtonII::SetTextColor(COLORREF colour) {
    COLORREF old = std::exchange(m_textColour, colour);
    Invalidate();
    return old;
}

void CxSkinButtonII::SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    m_font.CreateTextFont(height, width, pitchAndFamily, face);
    SetFont(&m_font, TRUE);
}

void CxSkinButtonII::SetToolTipText(std::wstring_view text) {
    m_strToolTip = CString(text);
    if (m_pWidget) m_pWidget->setToolTip(QString::fromStdWString(m_strToolTip.str()));
}

// The order of the tests is the priority: a disabled button under the mouse stays Disabled, and a
// pressed one that also has the focus shows Pressed.
CxSkinButtonII::Face CxSkinButtonII::CurrentFace() const {
    auto* b = qobject_cast<QPushButton*>(m_pWidget.data());
    if (!b) return Normal;
    if (!b->isEnabled()) return Disabled;
    if (b->isDown()) return Pressed;
    if (b->underMouse()) return Hover;
    if (b->hasFocus()) return Focused;
    return Normal;
}

void CxSkinButtonII::OnPaint() {
    CPaintDC dc(this);
    auto* b = qobject_cast<QPushButton*>(m_pWidget.data());
    if (!b || !dc.Painter()) return;
    CRect rc;
    GetClientRect(&rc);
    Face f = CurrentFace();
    const QImage* img = &m_faces[f];
    // Only the image falls back to normal. f keeps the real state, so the caption still shifts on
    // a pressed button that has no pressed image.
    if (img->isNull()) img = &m_faces[Normal];
    if (!img->isNull()) {
        // Smooth scaling would blend the cleared pixels with their neighbours along the edges of
        // the shape.
        dc.Painter()->setRenderHint(QPainter::SmoothPixmapTransform, false);
        dc.DrawImage(*img, rc);
    }
    CString text = GetWindowText();
    if (text.IsEmpty()) return;
    if (m_font.IsValid()) dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_textColour);
    if (f == Pressed) rc.OffsetRect(1, 1);
    dc.DrawText(text.str(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
