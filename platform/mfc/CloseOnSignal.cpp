/*
 * A signal handler writes one byte into a pipe, and a socket notifier on the read end brings the
 * request into the Qt loop, where window calls are allowed. The pipe and the saved dispositions
 * are globals, so while one object holds them a second one stays inactive. The destructor undoes
 * the setup only when the notifier was made.
 */
#include "platform/mfc/CloseOnSignal.h"

#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CWnd.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe from the handler to the UI thread: a handler may only write.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kSignals)];

void OnSignalRaised(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending request.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    // The interrupted code may be about to read errno, which a failed write changes.
    errno = saved;
}

BOOL CloseOtherWindow(HWND wnd, LPARAM mainWnd) {
    if (wnd != reinterpret_cast<HWND>(mainWnd)) SendMessage(wnd, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

CloseOnSignal::CloseOnSignal(CWnd* mainWnd) : m_pWnd(mainWnd) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action = {};
    action.sa_handler = OnSignalRaised;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
    m_pNotifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { OnSignal(); });
}

CloseOnSignal::~CloseOnSignal() {
    if (!m_pNotifier) return;
    // The old dispositions return before the pipe closes, so that no later signal writes to a
    // closed descriptor.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    m_pNotifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CloseOnSignal::OnSignal() {
    char bytes[16];
    // Signals that piled up become one close request; the non-blocking read ends the loop once the
    // pipe is empty.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (!m_pWnd) return;
    EnumWindows(CloseOtherWindow, reinterpret_cast<LPARAM>(static_cast<HWND>(m_pWnd)));
    m_pWnd->PostMessage(WM_CLOSE, 0, 0);
}
