/*
 * Drives a QProgressBar through the Win32 progress control calls. Range, position and colour live
 * in the widget, so those calls have no effect or yield 0 without one. The step is kept in the
 * object itself and needs no widget.
 */
#include "platform/mfc/CProgressCtrl.h"

#include "platform/mfc/WndHost.h"
#include "platform/gdi/CDC.h"
#include "res/DialogTemplate.h"

#include <QProgressBar>

namespace {
QProgressBar* Bar(QWidget* w) { return qobject_cast<QProgressBar*>(w); }
}

QWidget* CProgressCtrl::CreateControlWidget(QWidget* parent, const res::DlgItem&) {
    auto* bar = new WndHost<QProgressBar>(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

void CProgressCtrl::SetRange32(int lower, int upper) {
    if (QProgressBar* b = Bar(m_pWidget)) b->setRange(lower, std::max(lower, upper));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    QProgressBar* b = Bar(m_pWidget);
    lower = b ? b->minimum() : 0;
    upper = b ? b->maximum() : 0;
}

int CProgressCtrl::SetPos(int pos) {
    QProgressBar* b = Bar(m_pWidget);
    if (!b) return 0;
    // Qt reports minimum - 1 after a reset, which setRange causes when the value falls outside the
    // new range; callers get the minimum instead.
    int old = b->value() < b->minimum() ? b->minimum() : b->value();
    b->setValue(std::clamp(pos, b->minimum(), b->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const {
    QProgressBar* b = Bar(m_pWidget);
    return b ? std::max(b->value(), b->minimum()) : 0;
}

int CProgressCtrl::SetStep(int step) { return std::exchange(m_nStep, step); }

int CProgressCtrl::StepIt() {
    QProgressBar* b = Bar(m_pWidget);
    if (!b) return 0;
    int old = GetPos();
    // In the range 0 to 100 with step 10, position 95 gives 105, which wraps to 5.
    int next = old + m_nStep;
    // The platform bar wraps to its lower bound past the end.
    if (next > b->maximum()) next = b->minimum() + (next - b->maximum());
    b->setValue(next);
    return old;
}

COLORREF CProgressCtrl::SetBarColor(COLORREF colour) {
    QProgressBar* b = Bar(m_pWidget);
    if (!b) return 0;
    QPalette pal = b->palette();
    const COLORREF old = FromQColor(pal.color(QPalette::Highlight));
    pal.setColor(QPalette::Highlight, ToQColor(colour));
    b->setPalette(pal);
    return old;
}
