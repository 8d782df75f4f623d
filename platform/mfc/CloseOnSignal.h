#pragma once
// While it exists, SIGINT, SIGTERM and SIGHUP (Ctrl+C in a terminal, kill, the session's end) close
// the program's main window as its close box does, on the UI thread: every other top-level window
// (an open dialog, a message box) is sent WM_CLOSE first, so that no dialog's caller runs on after
// the main window has gone, then WM_CLOSE is posted to the main window. Before and after, the
// signals keep the dispositions they had. One at a time; make it on the UI thread.
#include <memory>

class CWnd;
class QSocketNotifier;

class CloseOnSignal {
public:
    explicit CloseOnSignal(CWnd* mainWnd);
    ~CloseOnSignal();
    CloseOnSignal(const CloseOnSignal&) = delete;
    CloseOnSignal& operator=(const CloseOnSignal&) = delete;

    // False when the signals could not be taken (they then keep their dispositions).
    bool Active() const { return m_pNotifier != nullptr; }

private:
    void OnSignal();

    CWnd* m_pWnd;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};
