#include "platform/mfc/WndPump.h"

#include "platform/mfc/CWnd.h"

#include <QCoreApplication>
#include <QTimerEvent>

void WndPump::Wake() { QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kWakeEvent))); }

void WndPump::customEvent(QEvent* event) {
    if (event->type() == kWakeEvent && m_pWnd) m_pWnd->DispatchPosted();
}

void WndPump::timerEvent(QTimerEvent* event) {
    if (m_pWnd) m_pWnd->DispatchTimer(event->timerId());
}
