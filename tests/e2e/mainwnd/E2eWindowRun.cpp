/*
 * Prepares the folder, site file and environment variables for a run, and drives the window
 * through a list of steps from a 50 ms timer. The configuration is written before it is reloaded,
 * and RemoveRun takes the folder away at the end.
 */
#include "tests/e2e/mainwnd/E2eWindowRun.h"

#include "core/base/ovSiteConfig.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovMessages.h"
#include "mainwnd/CTULExecDlg.h"
#include "tests/e2e/core/E2eHarness.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace e2ewnd {

RunFolder PrepareRun(const std::string& extra) {
    RunFolder run;
    run.ok = testnet::EnterPrivateNetns();
    char tmpl[] = "/tmp/tul-wnd-e2e-XXXXXX";
    // mkdtemp fills in the X's of tmpl itself, so it needs a writable array.
    run.dir = mkdtemp(tmpl);
    fs::permissions(run.dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    run.conf = (run.dir / "tul.conf").string();
    std::ofstream(run.conf) << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                               "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                               "TokenConstant=E2E-T\nFactoryPassword=Factory-8047x\n[Poller]\nExemptPrefix=00:00:00\n"
                            << extra;
    fs::permissions(run.conf, fs::perms::owner_read | fs::perms::owner_write);
    setenv("TUL_CONFIG", run.conf.c_str(), 1);
    ovSiteConfig::Reload();
    g_OdpMulticastMac.Reload();
    e2e::PrepareProgramFolders(run.dir, TFTPD32_SVC, TFTPD32_MAP);
    setenv("TUL_REGISTRY_ROOT", (run.dir / "registry").c_str(), 1);
    return run;
}

void RemoveRun(const RunFolder& run) {
    if (run.dir.empty()) return;
    if (!std::getenv("TUL_E2E_KEEP")) fs::remove_all(run.dir);
    else std::cerr << "e2e files kept in " << run.dir << "\n";
}

std::uint64_t RealMillis() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Names are kept with repeats, so a second thread of the same name still shows in a comparison.
std::multiset<std::string> Threads() {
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
    // The 240000 ms cover all steps together and count in real time, whatever the tick clock does.
    m_deadline = RealMillis() + 240000;
}

void Driver::Poll() {
    if (m_next >= m_steps.size()) return;
    if (RealMillis() > m_deadline) {
        failed = m_steps[m_next].name;
        // With no step left, later polls return at once and WM_CLOSE is posted a single time.
        m_next = m_steps.size();
        m_dlg.PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    if (!m_steps[m_next].ready()) return;
    // The index moves on before the act runs, so a poll from a loop opened inside the act cannot
    // start the same step again.
    Step& s = m_steps[m_next++];
    if (s.act) s.act();
}

} // namespace e2ewnd
