#include "platform/mfc/WndPump.h"

#include "platform/mfc/CWnd.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimerEvent>
#include <vector>

namespace {

// UI thread only.
int g_holds = 0;
std::vector<QPointer<WndPump>> g_keptWakes;

} // namespace

WndPump::Hold::Hold() { ++g_holds; }

WndPump::Hold::~Hold() {
    if (--g_holds > 0) return;
    std::vector<QPointer<WndPump>> kept;
    kept.swap(g_keptWakes);
    for (const QPointer<WndPump>& pump : kept)
        if (pump) pump->Wake();
}

void WndPump::Wake() { QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kWakeEvent))); }

void WndPump::customEvent(QEvent* event) {
    if (event->type() != kWakeEvent || !m_pWnd) return;
    if (g_holds > 0) {
        g_keptWakes.emplace_back(this);
        return;
    }
    m_pWnd->DispatchPosted();
}

void WndPump::timerEvent(QTimerEvent* event) {
    if (m_pWnd && g_holds == 0) m_pWnd->DispatchTimer(event->timerId());
}
