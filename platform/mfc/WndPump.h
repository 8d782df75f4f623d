#pragma once
// The Qt object of a window on the UI thread: its timers arrive here.
#include <QObject>

class CWnd;

class WndPump : public QObject {
public:
    explicit WndPump(CWnd* wnd) : m_pWnd(wnd) {}
    // The window is going: later timer events are dropped.
    void Detach() { m_pWnd = nullptr; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    CWnd* m_pWnd;
};
