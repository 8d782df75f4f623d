/*
 * Runs the real main window in its own event loop while a timer works through a list of test
 * steps, and prepares the surroundings for it. The suite set-up enters a private network
 * namespace, writes a configuration and points the environment at it before a window is created;
 * each test then gets its own device side. WindowApp holds the environment and the application,
 * and its Run attaches a Driver, shows the window until it closes and returns the name of the step
 * that timed out, or an empty string.
 */
#include "tests/e2e/mainwnd/WindowE2e.h"

#include "core/base/ovSiteConfig.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/DeviceCells.h"
#include "platform/mfc/CDialog.h"
#include "tests/e2e/mainwnd/E2eEnv.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <chrono>
#include <fstream>

namespace fs = std::filesystem;

namespace e2ewnd {

namespace {
constexpr unsigned kQuestionBox = 1018;
} // namespace

std::uint64_t RealMillis() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The process's threads by name, without Qt's own worker pool (its threads scale images and
// expire by themselves).
std::multiset<std::string> Threads() {
    // A multiset, because several threads may carry the same name and their number matters in a
    // comparison.
    std::multiset<std::string> names;
    for (auto& e : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(e.path() / "comm"), name);
        if (name != "Thread (pooled)") names.insert(name);
    }
    return names;
}

Driver::Driver(CTULExecDlg& dlg, std::vector<Step> steps) : m_dlg(dlg), m_steps(std::move(steps)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(50);
    m_deadline = RealMillis() + 240000;
}

// Called every 50 ms. A step that is not ready is tried again on the next tick, and at most one
// step runs per tick. After a timeout no further step runs; the ticks only close what stands in
// the way of the window's end.
void Driver::Poll() {
    if (!failed.empty()) {
        CloseAfterFailure();
        return;
    }
    if (m_next >= m_steps.size()) return;
    if (RealMillis() > m_deadline) {
        failed = m_steps[m_next].name;
        QWidget* modal = QApplication::activeModalWidget();
        guitest::Shot(modal ? modal : m_dlg.Widget(), "e2e_timed_out");
        m_next = m_steps.size();
        m_dlg.PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    if (!m_steps[m_next].ready()) return;
    // Advanced before the act, since an act that opens a dialog runs a nested loop in which this
    // timer fires again and must find the next step.
    Step& s = m_steps[m_next++];
    if (s.act) s.act();
}

void Driver::CloseAfterFailure() {
    // The window asks before it closes with devices held: yes. Every other dialog is closed.
    QWidget* modal = QApplication::activeModalWidget();
    // The main window can be the active modal widget itself; it is left to the WM_CLOSE already
    // posted.
    if (!modal || !modal->isVisible() || modal == m_dlg.Widget()) return;
    auto* dlg = dynamic_cast<CDialog*>(CWnd::FromWidget(modal));
    if (dlg && dlg->GetTemplateId() == kQuestionBox) {
        if (CWnd* ok = dlg->GetDlgItem(IDOK)) QTest::mouseClick(ok->Widget(), Qt::LeftButton);
    } else {
        modal->close();
    }
}

WindowApp::WindowApp(const fs::path& dir, ovLogger* logger)
    : m_env(OpenEnv(L"tulp", (dir / "xdg" / "TUL").wstring())), m_app(m_env) {
    m_app.SetLogger(logger);
    m_app.LoadSettings();
    m_app.SetStarted(1);
}

WindowApp::~WindowApp() {
    // The logger belongs to the caller, who deletes it after this object is gone.
    m_app.SetLogger(nullptr);
    CloseEnv(m_env);
}

std::string WindowApp::Run(CTULExecDlg& dlg, std::vector<Driver::Step> steps) {
    // Created before DoModal, so its timer is already running when the window's loop starts;
    // DoModal blocks until the window closes.
    Driver driver(dlg, std::move(steps));
    m_app.SetMainWnd(&dlg);
    dlg.DoModal();
    m_app.SetMainWnd(nullptr);
    return driver.failed;
}

int RowOf(CTULExecDlg& dlg, const std::wstring& model) {
    CMainListCtrl& list = dlg.DeviceList();
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetCellText(row, COL_MODEL).str() == model) return row;
    return -1;
}

bool AllListed(CTULExecDlg& dlg, int count) {
    CMainListCtrl& list = dlg.DeviceList();
    if (list.GetItemCount() != count) return false;
    for (int row = 0; row < count; ++row)
        if (list.GetCellText(row, COL_HW).IsEmpty() || list.GetCellText(row, COL_MODEL).IsEmpty()) return false;
    return true;
}

bool WindowE2e::s_ok = false;
fs::path WindowE2e::s_dir;
std::string WindowE2e::s_conf;

void WindowE2e::SetUpTestSuite() {
    s_ok = testnet::EnterPrivateNetns();
    char tmpl[] = "/tmp/tul-wnd-e2e-XXXXXX";
    s_dir = mkdtemp(tmpl);
    // Other users may pass through the folder but not list it.
    fs::permissions(s_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    s_conf = (s_dir / "tul.conf").string();
    std::ofstream(s_conf) << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                             "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                             "TokenConstant=E2E-T\nFactoryPassword=Factory-8047x\n[Poller]\nExemptPrefix=00:00:00\n";
    fs::permissions(s_conf, fs::perms::owner_read | fs::perms::owner_write);
    setenv("TUL_CONFIG", s_conf.c_str(), 1);
    // Must follow the setenv above, so that the configuration just written is the one read; the
    // multicast address is then renewed after it.
    ovSiteConfig::Reload();
    g_OdpMulticastMac.Reload();
    e2e::PrepareProgramFolders(s_dir, TFTPD32_SVC, TFTPD32_MAP);
    setenv("TUL_REGISTRY_ROOT", (s_dir / "registry").c_str(), 1);
}

void WindowE2e::TearDownTestSuite() {
    // Setting TUL_E2E_KEEP leaves the logs and settings in place for inspection.
    if (!std::getenv("TUL_E2E_KEEP")) fs::remove_all(s_dir);
    else std::cerr << "e2e files kept in " << s_dir << "\n";
}

void WindowE2e::SetUp() {
    if (!s_ok) GTEST_SKIP() << "needs root for network namespaces";
    guitest::EnsureApp();
    m_dev = std::make_unique<e2e::DeviceSide>(s_dir / "dev");
    ASSERT_TRUE(m_dev->Ok());
}

} // namespace e2ewnd
