#pragma once
// The Qt object of a window on the UI thread: posted-message wake-ups and timers arrive here.
#include <QObject>

class CWnd;

class WndPump : public QObject {
public:
    static constexpr int kWakeEvent = 1000 + 0x51;  // QEvent::User + n
    explicit WndPump(CWnd* wnd) : m_pWnd(wnd) {}
    void Wake();
    // The window is going: later wake-ups and timer events are dropped.
    void Detach() { m_pWnd = nullptr; }

    // While a Hold exists no window message runs: wake-ups are kept back and come again when
    // the last Hold goes; timer events are skipped until then.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

protected:
    void customEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CWnd* m_pWnd;
};
