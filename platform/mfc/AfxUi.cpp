/*
 * Connects Qt's application object, input events and cursor to the Win32-style calls of the window
 * layer. AfxInitUi makes the application and installs a filter on it, which turns key, left-button
 * and move events into UIMSG records and offers them to the target window and its parents before
 * the widget gets them. The filter also records where the mouse last was, for GetCursorPos. The
 * state here is file-wide and has no lock, so it belongs to the UI thread.
 */
#include "platform/mfc/AfxUi.h"

#include "platform/gdi/FontSetup.h"
#include "platform/mfc/CWnd.h"
#include "platform/mfc/WndHost.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <optional>
#include <unistd.h>

namespace {

// Becomes null when the widget is destroyed, so SetCursor never reaches a dead one.
QPointer<QWidget> g_cursorTarget;
std::optional<QPoint> g_cursorPos;
// Nesting depth of the wait cursor; its override is on Qt's cursor stack while this is above 0.
int g_waitCursor = 0;
// The application made by AfxInitUi lives as long as the process.
QApplication* g_app = nullptr;

class MessageFilter : public QObject {
public:
    // Returning true swallows the event; that happens only when a PreTranslateMessage claims it.
    bool eventFilter(QObject* target, QEvent* event) override {
        UINT msg = 0;
        WPARAM wParam = 0;
        QPoint pos;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            msg = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
            wParam = AfxVirtualKey(k->key());
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            g_cursorPos = m->globalPosition().toPoint();
            // The position is stored before this test, so other buttons still update GetCursorPos
            // although they produce no message.
            if (m->button() != Qt::LeftButton) return false;
            msg = event->type() == QEvent::MouseButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            wParam = MouseFlags(m);
            pos = m->position().toPoint();
            break;
        }
        case QEvent::MouseMove:
            g_cursorPos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            msg = WM_MOUSEMOVE;
            wParam = MouseFlags(static_cast<QMouseEvent*>(event));
            pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            break;
        default:
            return false;
        }
        // An application-wide filter also sees the event on its way to the QWindow; without this
        // test the cast below would be wrong.
        if (!target->isWidgetType()) return false;
        // An event that a child ignored travels on to the child's parents: pre-translate it once.
        auto* widget = static_cast<QWidget*>(target);
        // The address alone does not identify an event, since a later one can reuse the memory;
        // the type and the ancestor test narrow the match.
        if (event == m_lastEvent && event->type() == m_lastType && m_lastTarget && widget != m_lastTarget &&
            widget->isAncestorOf(m_lastTarget))
            return false;
        m_lastEvent = event;
        m_lastType = event->type();
        m_lastTarget = widget;
        CWnd* wnd = CWnd::FromWidget(target);
        if (!wnd || !wnd->Widget()) return false;
        // The event may hit an inner widget of a control, so the point goes up to the common
        // window and back down. With the inner widget at (5, 3) in the control, (10, 10) becomes
        // (15, 13).
        QPoint client = static_cast<QWidget*>(target)->mapTo(wnd->Widget()->window(), pos);
        client = wnd->Widget()->mapFrom(wnd->Widget()->window(), client);
        UIMSG m;
        m.hwnd = wnd;
        m.message = msg;
        m.wParam = wParam;
        // Key events leave pos at (0, 0), so their lParam is a position too and not the repeat
        // count and flags.
        m.lParam = MAKELPARAM(client.x(), client.y());
        QPoint global = QCursor::pos();
        m.pt = CPoint(global.x(), global.y());
        // Stops after the first top-level window, so a dialog's keys do not reach its owner.
        for (CWnd* w = wnd; w; w = w->IsTopLevel() ? nullptr : w->GetParent())
            if (w->PreTranslateMessage(&m)) return true;
        return false;
    }

private:
    const QEvent* m_lastEvent = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    QPointer<QWidget> m_lastTarget;
};

} // namespace

// QApplication keeps references to argc and argv, so both must outlive it.
void AfxInitUi(int& argc, char** argv) {
    gdi::InstallFontAliases();
    if (!QApplication::instance()) g_app = new QApplication(argc, argv);
    AfxInstallMessageFilter();
}

bool AfxIsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void AfxRunOnUiThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || AfxIsUiThread()) {
        fn();
        return;
    }
    // The caller sleeps until the UI thread's event loop has run fn, so it must not hold a lock
    // that fn or the UI thread needs. Made from the UI thread itself this call would deadlock,
    // hence the test above.
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void AfxInstallMessageFilter() {
    static MessageFilter* filter = nullptr;
    // Repeated calls do nothing; a second filter would pre-translate each input twice.
    if (filter || !qApp) return;
    filter = new MessageFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

HCURSOR LoadCursor(void*, HCURSOR id) { return id; }

HCURSOR SetCursor(HCURSOR cursor) {
    if (!g_cursorTarget) return IDC_ARROW;
    HCURSOR old = static_cast<HCURSOR>(g_cursorTarget->cursor().shape());
    g_cursorTarget->setCursor(QCursor(static_cast<Qt::CursorShape>(cursor)));
    return old;
}

void AfxSetCursorTarget(CWnd* wnd) { g_cursorTarget = wnd ? wnd->Widget() : nullptr; }

BOOL GetCursorPos(CPoint* pt) {
    if (!pt) return FALSE;
    const QPoint p = g_cursorPos.value_or(QCursor::pos());
    *pt = CPoint(p.x(), p.y());
    return TRUE;
}

COLORREF GetSysColor(int index) {
    if (index != COLOR_HIGHLIGHT || !qApp) return RGB(0, 0, 0);
    const QColor c = QApplication::palette().color(QPalette::Highlight);
    return RGB(c.red(), c.green(), c.blue());
}

void AfxDoWaitCursor(int code) {
    if (!qApp) return;
    // Codes 1, 1, -1, -1 take the count through 1, 2, 1, 0: the override is set by the first and
    // removed by the last. A surplus -1 is ignored, so it cannot pop an override pushed elsewhere.
    if (code > 0 && g_waitCursor++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (code < 0 && g_waitCursor > 0 && --g_waitCursor == 0) QApplication::restoreOverrideCursor();
    if (code == 0 && g_waitCursor > 0) QApplication::changeOverrideCursor(Qt::WaitCursor);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    // A callback may destroy windows (WM_CLOSE): each is looked up again before its turn.
    const std::vector<CWnd*> tops = CWnd::TopLevelWindows();
    for (CWnd* wnd : tops) {
        const std::vector<CWnd*>& live = CWnd::TopLevelWindows();
        // A window that an earlier callback destroyed is only compared by address here, never
        // dereferenced.
        if (std::find(live.begin(), live.end(), wnd) == live.end()) continue;
        if (!proc(wnd, lParam)) break;
    }
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId) {
    auto* w = dynamic_cast<CWnd*>(wnd);
    if (!w || !w->IsWindow()) return 0;
    if (processId) *processId = static_cast<DWORD>(getpid());
    // The low 32 bits of the thread object's address: the same for every window, and useful only
    // for comparing.
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(qApp->thread()) & 0xFFFFFFFFu);
}

int GetWindowTextW(HWND wnd, wchar_t* text, int size) {
    auto* w = dynamic_cast<CWnd*>(wnd);
    if (!text || size <= 0) return 0;
    const std::wstring title = w ? w->GetWindowText().str() : std::wstring();
    // With size 5 and the title "Settings", four characters and the terminator are written and 4
    // is returned.
    const int n = std::min(static_cast<int>(title.size()), size - 1);
    std::copy_n(title.begin(), n, text);
    text[n] = L'\0';
    return n;
}

void AfxRaiseWindow(CWnd* wnd) {
    if (!wnd || !wnd->IsWindow()) return;
    // A maximised window is told to maximise again because SC_RESTORE would shrink it.
    wnd->SendMessage(WM_SYSCOMMAND, wnd->IsZoomed() ? SC_MAXIMIZE : SC_RESTORE, 0);
    wnd->SetForegroundWindow();
}

// Letters, digits and F1 to F12 run in sequence in both sets, so an offset is enough: Qt::Key_C is
// 2 past Key_A and gives 'C'. Keys not listed give 0.
UINT AfxVirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    default: return 0;
    }
}

bool AfxKeyDown(UINT vk) {
    // Asks for the state at this moment, not at the last event handled. Keys other than Shift and
    // Control read as up.
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    if (vk == VK_SHIFT) return mods & Qt::ShiftModifier;
    if (vk == VK_CONTROL) return mods & Qt::ControlModifier;
    return false;
}
