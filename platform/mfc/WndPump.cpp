/*
 * Passes Qt timer events to the window by id until Detach.
 */
#include "platform/mfc/WndPump.h"

#include "platform/mfc/CWnd.h"

#include <QTimerEvent>

void WndPump::timerEvent(QTimerEvent* event) {
    if (m_pWnd) m_pWnd->DispatchTimer(event->timerId());
}
