/*
 * Runs the real application in this process and lets a benchmark watch it from the window's own
 * event loop. The constructor prepares folders, environment variables and settings, so it has to
 * come before Run creates the application. Run starts a timer whose Tick finds the window, hooks
 * the paints of the device list and calls the watch. m_dlg ties the parts together: once it is
 * null, Tick and the paint hook stop calling the watch. Rescan and Close only post messages, so
 * their effect comes later, through the loop.
 */
#include "bench/common/BenchProgram.h"

#include "app/CTULExecApp.h"
#include "app/CWarnIIDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"
#include "platform/win32/TextCodec.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr UINT kRescanButton = 4012;

// Calls back before each paint of the object it is installed on.
class PaintWatch : public QObject {
  public:
    PaintWatch(QObject* parent, std::function<void()> onPaint) : QObject(parent), m_onPaint(std::move(onPaint)) {}
    // An event filter runs before the widget handles the event; returning false lets the paint go
    // ahead.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return false;
    }

  private:
    std::function<void()> m_onPaint;
};

// A scroll area paints its content on the viewport, so a filter on the area itself would miss the
// list's paints.
QWidget* ListViewport(CTULExecDlg& dlg) {
    auto* area = qobject_cast<QAbstractScrollArea*>(dlg.DeviceList().Widget());
    return area ? area->viewport() : nullptr;
}

} // namespace

BenchProgram::BenchProgram(BenchSite& site) : m_adapter(text::FromUtf8(e2e::kPcIf)) {
    const fs::path& dir = site.Dir();
    // The TFTP server serves the data folder as a user of its own.
    for (const fs::path& folder : {dir / "xdg", dir / "xdg" / "TUL"})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "run");
    // The XDG rules want the runtime directory open to its owner alone.
    fs::permissions(dir / "run", fs::perms::owner_all);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("TUL_REGISTRY_ROOT", (dir / "registry").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    // Qt reads this when the application object is made, so setting it later would have no effect.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CTULExecCore settings;
    settings.LoadSettings();
    settings.SetStarted(1);
    settings.CloseSettings();
}

int BenchProgram::Run(Watch watch) {
    QTimer* timer = nullptr;
    CTULExecApp app([&](IMainWndApp& link) -> std::unique_ptr<CDialog> {
        auto dlg = std::make_unique<CTULExecDlg>(link);
        m_dlg = dlg.get();
        timer = new QTimer(qApp);
        // The lambda holds its own copy of the watch and needs no reference to Run's parameter.
        QObject::connect(timer, &QTimer::timeout, [this, watch] { Tick(watch); });
        timer->start(10);
        return dlg;
    });
    app.SetAdapterChoice(m_adapter);
    char name[] = "tul";
    char* argv[] = {name, nullptr};
    const int rc = app.Run(1, argv);
    // The pointer does not own the dialog, so it is dropped once the loop has ended.
    m_dlg = nullptr;
    return rc;
}

void BenchProgram::Tick(const Watch& watch) {
    if (!m_dlg)
        return;
    // The QPointer turns null when the widget is destroyed. Null therefore means either not yet
    // seen or already gone, and m_watching tells the two apart.
    if (!m_widget) {
        if (m_watching) {
            // The window has gone.
            m_dlg = nullptr;
            return;
        }
        QWidget* viewport = m_dlg->Widget() ? ListViewport(*m_dlg) : nullptr;
        if (!viewport)
            return;
        m_widget = m_dlg->Widget();
        m_watching = true;
        // The filter is a child of the viewport and is deleted with it. The test of m_dlg keeps
        // late paints from reaching the watch after Close.
        viewport->installEventFilter(new PaintWatch(viewport, [this, watch] {
            if (m_dlg)
                watch(*this, true);
        }));
    }
    // The timer goes on firing in the question's own modal loop, which is what lets the question
    // be answered from here.
    if (m_confirm) {
        if (auto* question = dynamic_cast<CWarnIIDlg*>(CWnd::FromWidget(QApplication::activeModalWidget()))) {
            m_confirm = false;
            // Taken before the dialog ends, so work that follows the confirmation falls inside the
            // measured time.
            m_rescanAt = NowMs();
            question->EndDialog(IDOK);
        }
    }
    watch(*this, false);
}

int BenchProgram::Rows() const {
    return m_dlg ? m_dlg->DeviceList().GetItemCount() : 0;
}

bool BenchProgram::Filled(int count) const {
    // The count has to match exactly: a surplus row fails as well as a missing one.
    if (Rows() != count)
        return false;
    CMainListCtrl& list = m_dlg->DeviceList();
    for (int row = 0; row < count; ++row)
        for (DWORD column : {COL_MODEL, COL_FW, COL_SYSNAME})
            if (list.GetCellText(row, column).IsEmpty())
                return false;
    return true;
}

bool BenchProgram::Busy() const {
    QWidget* modal = QApplication::activeModalWidget();
    // The main window is a dialog too and may itself be the active modal widget; that does not
    // count as busy.
    return modal && modal != m_widget;
}

void BenchProgram::Rescan() {
    // Reset first, so that RescanAt stays 0 until Tick confirms this question. The window must
    // exist when this is called.
    m_rescanAt = 0;
    m_confirm = true;
    m_dlg->PostMessage(WM_COMMAND, MAKEWPARAM(kRescanButton, BN_CLICKED), 0);
}

void BenchProgram::Close() {
    m_dlg->PostMessage(WM_CLOSE, 0, 0);
    // Cleared at once, while WM_CLOSE still waits in the queue, so the next tick returns early.
    m_dlg = nullptr;
}

double BenchProgram::ProcessStartMs() {
    std::ifstream in("/proc/self/stat");
    // The command name may hold spaces and parentheses, so the fields are counted from the last
    // closing one.
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; the start time is the 20th of them.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 20; ++i)
        fields >> field;
    // The start time is in clock ticks since boot: 12345 ticks at 100 per second are 123450 ms.
    // With the boot clock at 125000 ms the process is 1550 ms old, and the result is NowMs() less
    // 1550.
    const double startedMs = std::stod(field) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec boot{};
    // The boot clock includes time spent suspended, as the process start time does; the monotonic
    // clock would not.
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double sinceBootMs = static_cast<double>(boot.tv_sec) * 1000.0 + static_cast<double>(boot.tv_nsec) / 1e6;
    return NowMs() - (sinceBootMs - startedMs);
}
