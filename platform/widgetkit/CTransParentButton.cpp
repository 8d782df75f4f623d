/*
 * Paints a button's caption, and the box or round mark of check and radio items, over whatever
 * lies behind it. WM_PAINT goes through OnPaint and PaintItem, which turns the Qt button's state
 * into ODS flags, to the virtual DrawItem, where a derived class can draw its own face.
 * CreateControlWidget sets the kind flags that DrawItem reads, so it has to run before the first
 * paint. Clicks take another way: the Qt host sends them to the parent window as WM_COMMAND.
 */
#include "platform/widgetkit/CTransParentButton.h"

#include "platform/mfc/CPaintDC.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"
#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QPainter>
#include <QPushButton>

namespace {

class TransparentHost : public WndHost<QPushButton> {
public:
    explicit TransparentHost(QWidget* parent, bool checkable) : WndHost<QPushButton>(parent) {
        // Push buttons in a QDialog are auto-default and would answer the Enter key; this turns
        // that off.
        setAutoDefault(false);
        setFlat(true);
        setCheckable(checkable);
        QObject::connect(this, &QAbstractButton::clicked, [this] {
            // The window and its parent are looked up at the time of the click; without either,
            // the click is dropped.
            CWnd* w = Wnd();
            if (w && w->GetParent())
                w->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->GetDlgCtrlID()), BN_CLICKED),
                                            reinterpret_cast<LPARAM>(w));
        });
    }
};

} // namespace

BEGIN_MESSAGE_MAP(CTransParentButton, CButton)
    ON_WM_PAINT()
END_MESSAGE_MAP()

QWidget* CTransParentButton::CreateControlWidget(QWidget* parent, const res::DlgItem& item) {
    const bool checkable = item.kind == res::DlgKind::RadioButton || item.kind == res::DlgKind::CheckBox;
    m_bCheckBox = item.kind == res::DlgKind::CheckBox;
    m_bRadio = item.kind == res::DlgKind::RadioButton;
    auto* b = new TransparentHost(parent, checkable);
    // Checking one button now unchecks its auto-exclusive siblings under the same parent, which a
    // checkable push button does not do by itself.
    if (item.kind == res::DlgKind::RadioButton) b->setAutoExclusive(true);
    return b;
}

void CTransParentButton::SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    m_font.CreateTextFont(height, width, pitchAndFamily, face);
    SetFont(&m_font, TRUE);
}

COLORREF CTransParentButton::SetTextColor(COLORREF colour) {
    COLORREF old = std::exchange(m_textColour, colour);
    Invalidate();
    return old;
}

void CTransParentButton::OnPaint() {
    CPaintDC dc(this);
    PaintItem(dc);
}

void CTransParentButton::PaintItem(CDC& dc) {
    auto* b = qobject_cast<QPushButton*>(m_pWidget.data());
    if (!b) return;
    DRAWITEMSTRUCT d;
    d.CtlID = m_nID;
    d.hwndItem = this;
    d.hDC = &dc;
    GetClientRect(&d.rcItem);
    // The flags add up: a ticked, disabled box gives 0x0004 | 0x0008 = 0x000C.
    d.itemState = (b->isDown() ? ODS_SELECTED : 0) | (b->hasFocus() ? ODS_FOCUS : 0) | (b->isEnabled() ? 0 : ODS_DISABLED) |
                  (b->isChecked() ? ODS_CHECKED : 0);
    DrawItem(&d);
}

void CTransParentButton::DrawItem(LPDRAWITEMSTRUCT draw) {
    if (!draw || !draw->hDC) return;
    if (m_font.IsValid()) draw->hDC->SelectObject(&m_font);
    draw->hDC->SetBkMode(TRANSPARENT);
    draw->hDC->SetTextColor((draw->itemState & ODS_DISABLED) ? RGB(160, 160, 160) : m_textColour);
    CRect rc = draw->rcItem;
    if (m_bCheckBox) {
        // Disabled is tested before checked, so a disabled box shows image 3024 whether it is
        // ticked or not.
        const UINT id = (draw->itemState & ODS_DISABLED) ? 3024 : (draw->itemState & ODS_CHECKED) ? 3023 : 3022;
        CGdiPlusBitmapResource box;
        if (box.Load(id, L"PNG")) draw->hDC->DrawImage(box.Image(), rc.left, rc.top + (rc.Height() - box.GetHeight()) / 2);
        // The caption moves right even when the image failed to load, so captions stay aligned.
        rc.left += 18;
    } else if (m_bRadio) {
        DrawRadioMark(*draw->hDC, rc, draw->itemState);
        rc.left += 18;
    }
    draw->hDC->DrawText(GetWindowText().str(), &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CTransParentButton::DrawRadioMark(CDC& dc, const CRect& rc, UINT state) {
    QPainter* p = dc.Painter();
    if (!p) return;
    const bool disabled = (state & ODS_DISABLED) != 0;
    // Centres the mark vertically: in a rectangle 21 high it starts (21 - 13) / 2 = 4 below the
    // top.
    const QRect ring = dc.ToDevice(rc.left + 1, rc.top + (rc.Height() - 13) / 2, 12, 12);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(disabled ? QColor(180, 180, 180) : QColor(120, 134, 146), 1));
    p->setBrush(disabled ? QColor(240, 240, 240) : QColor(255, 255, 255));
    // The outline is one wide and centred on its path, so half a pixel of inset keeps it inside
    // the ring rectangle.
    p->drawEllipse(QRectF(ring).adjusted(0.5, 0.5, -0.5, -0.5));
    if (state & ODS_CHECKED) {
        p->setPen(Qt::NoPen);
        p->setBrush(disabled ? QColor(160, 160, 160) : QColor(0, 150, 220));
        p->drawEllipse(QRectF(ring).adjusted(3, 3, -3, -3));
    }
    // Gives back the pen, brush and antialiasing setting, since DrawItem goes on to draw the
    // caption with the same painter.
    p->restore();
}
