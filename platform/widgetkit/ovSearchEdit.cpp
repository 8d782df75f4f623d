/*
 * Puts a bitmap skin behind a line edit whose own frame and background are turned off. SetSkin
 * fills m_pieces with three normal images followed by three focused ones, and OnPaint picks one
 * trio by focus, lays it across the client area and then lets the default painting add the rest.
 */
#include "platform/widgetkit/ovSearchEdit.h"

#include "platform/mfc/CPaintDC.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"

#include <QLineEdit>

BEGIN_MESSAGE_MAP(ovSearchEdit, CEdit)
    ON_WM_PAINT()
END_MESSAGE_MAP()

QWidget* ovSearchEdit::CreateControlWidget(QWidget* parent, const res::DlgItem& item) {
    QWidget* w = CEdit::CreateControlWidget(parent, item);
    // Any other widget type is returned as the base class made it, without the see-through
    // styling.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setFrame(false);
        e->setTextMargins(6, 0, 6, 0);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        e->setPalette(pal);
        e->setAttribute(Qt::WA_MacShowFocusRect, false);
    }
    return w;
}

void ovSearchEdit::SetSkin(UINT left, UINT middle, UINT right, UINT focusLeft, UINT focusMiddle, UINT focusRight) {
    const UINT ids[6] = {left, middle, right, focusLeft, focusMiddle, focusRight};
    for (size_t i = 0; i < 6; ++i) {
        CGdiPlusBitmapResource r;
        // A zero id or a failed load leaves a null image here, and OnPaint then draws no part of
        // that trio.
        m_pieces[i] = ids[i] && r.Load(ids[i], L"PNG") ? r.Image() : QImage();
    }
    Invalidate();
}

void ovSearchEdit::SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    m_font.CreateTextFont(height, width, pitchAndFamily, face);
    SetFont(&m_font, TRUE);
}

void ovSearchEdit::OnPaint() {
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        const size_t base = m_pWidget && m_pWidget->hasFocus() ? 3 : 0;
        const QImage& l = m_pieces[base];
        const QImage& m = m_pieces[base + 1];
        const QImage& r = m_pieces[base + 2];
        if (dc.Painter() && !l.isNull() && !m.isNull() && !r.isNull()) {
            dc.DrawImage(l, CRect(0, 0, l.width(), rc.Height()));
            // The end pieces keep their own width and this one covers what remains: with a client
            // width of 200 and ends of 8, it spans 8 to 192.
            dc.DrawImage(m, CRect(l.width(), 0, rc.Width() - r.width(), rc.Height()));
            dc.DrawImage(r, CRect(rc.Width() - r.width(), 0, rc.Width(), rc.Height()));
        }
    }
    // The edit draws its text and caret over the frame.
    Default();
}
