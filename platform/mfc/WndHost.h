/*
 * Turns the Qt events of a widget into window messages for the CWnd tied to it. Key and mouse
 * events go through DispatchFromQt with a closure holding the base widget's handler, which becomes
 * the default processing. Size, position, visibility, focus and leave events run the base handler
 * first, so the window is told once Qt's own handling is done. The window is looked up again for
 * each event; key, mouse and paint events fall back to Base when there is none.
 */
#pragma once
// A Qt widget class that hands its events to its CWnd as window messages; the widget's own
// handling is the messages' default processing.
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

// buttons() is the set held after the event: pressing the left button with Shift down gives
// MK_LBUTTON | MK_SHIFT = 5, and releasing it gives MK_SHIFT = 4.
inline WPARAM MouseFlags(const QMouseEvent* e) {
    WPARAM f = 0;
    if (e->buttons() & Qt::LeftButton) f |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) f |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) f |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

template <class Base> class WndHost : public Base {
public:
    // Without tracking, Qt reports moves only while a button is held, and the window would get no
    // WM_MOUSEMOVE or WM_SETCURSOR on hovering.
    template <class... A> explicit WndHost(A&&... a) : Base(std::forward<A>(a)...) { this->setMouseTracking(true); }

    CWnd* Wnd() const { return CWnd::OfWidget(this); }

protected:
    // Where the window's client coordinates start within this widget (lists: below the header).
    virtual QPoint ClientOffset() const { return {}; }

    // Each coordinate is cut to 16 bits, x in the low word and y in the high: a result of (-3, 7)
    // packs to 0x0007FFFD, so a reader must sign-extend the halves.
    LPARAM PointParam(const QPoint& p) const {
        QPoint c = p + ClientOffset();
        return MAKELPARAM(c.x(), c.y());
    }

    void paintEvent(QPaintEvent* e) override {
        CWnd* w = Wnd();
        if (!w || !w->PaintFromQt(this, e->rect())) Base::paintEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        Base::resizeEvent(e);
        if (CWnd* w = Wnd()) w->ResizedFromQt();
    }
    void moveEvent(QMoveEvent* e) override {
        Base::moveEvent(e);
        if (CWnd* w = Wnd()) w->MovedFromQt();
    }
    void showEvent(QShowEvent* e) override {
        Base::showEvent(e);
        // Spontaneous events come from the window system, for example on minimizing; just the
        // program's own show and hide calls become WM_SHOWWINDOW.
        if (CWnd* w = Wnd(); w && !e->spontaneous()) w->WindowProc(WM_SHOWWINDOW, TRUE, 0);
    }
    void hideEvent(QHideEvent* e) override {
        Base::hideEvent(e);
        if (CWnd* w = Wnd(); w && !e->spontaneous()) w->WindowProc(WM_SHOWWINDOW, FALSE, 0);
    }
    void closeEvent(QCloseEvent* e) override {
        // Refusing the event keeps Qt from closing the widget itself; what happens is left to the
        // window's handling of WM_CLOSE.
        e->ignore();
        if (CWnd* w = Wnd()) w->WindowProc(WM_CLOSE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override {
        CWnd* w = Wnd();
        if (!w) return Base::keyPressEvent(e);
        // The closure captures e by reference, so it must not be kept or run after this handler
        // returns.
        w->DispatchFromQt(WM_KEYDOWN, AfxVirtualKey(e->key()), 0, [&] { Base::keyPressEvent(e); });
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        CWnd* w = Wnd();
        if (!w) return Base::keyReleaseEvent(e);
        w->DispatchFromQt(WM_KEYUP, AfxVirtualKey(e->key()), 0, [&] { Base::keyReleaseEvent(e); });
    }
    void mousePressEvent(QMouseEvent* e) override { Mouse(e, e->button() == Qt::LeftButton ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, [&] { Base::mousePressEvent(e); }); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, e->button() == Qt::LeftButton ? WM_LBUTTONUP : WM_RBUTTONUP, [&] { Base::mouseReleaseEvent(e); }); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, WM_LBUTTONDBLCLK, [&] { Base::mouseDoubleClickEvent(e); }); }
    void mouseMoveEvent(QMouseEvent* e) override {
        CWnd* w = Wnd();
        if (!w) return Base::mouseMoveEvent(e);
        AfxSetCursorTarget(w);
        // Sent before the move itself, the order Windows uses; the low word is the hit-test code,
        // the high word the message that caused it.
        w->WindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        Mouse(e, WM_MOUSEMOVE, [&] { Base::mouseMoveEvent(e); });
    }
    void leaveEvent(QEvent* e) override {
        Base::leaveEvent(e);
        if (CWnd* w = Wnd()) w->WindowProc(WM_MOUSELEAVE, 0, 0);
    }
    void focusInEvent(QFocusEvent* e) override {
        Base::focusInEvent(e);
        if (CWnd* w = Wnd()) w->WindowProc(WM_SETFOCUS, 0, 0);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        // wParam: the window that gains the focus (Qt has made it the focus widget by now).
        if (CWnd* w = Wnd()) w->WindowProc(WM_KILLFOCUS, reinterpret_cast<WPARAM>(CWnd::FromWidget(QApplication::focusWidget())), 0);
    }

    // Common path of the mouse handlers. toPoint rounds to the nearest pixel, so x = 10.6 is sent
    // as 11.
    void Mouse(QMouseEvent* e, UINT msg, const std::function<void()>& qtDefault) {
        CWnd* w = Wnd();
        if (!w) return qtDefault();
        w->DispatchFromQt(msg, MouseFlags(e), PointParam(e->position().toPoint()), qtDefault);
    }
};
