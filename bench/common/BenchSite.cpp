/*
 * Sets up the isolated surroundings of a benchmark run and takes them down again. The constructor
 * enters the private network namespace, makes the run folder, writes the configuration and points
 * the environment variables at it before the device side is created. StartSim and StopSim then
 * work through that device side and do nothing without it. The clock and median helpers at the end
 * serve the other benchmark code.
 */
#include "bench/common/BenchSite.h"

#include "core/base/ovSiteConfig.h"
#include "core/protocol/odp_frame.h"
#include "tests/fixtures/site/SiteFile.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Site values of the run's own: the simulator reads the same file.
constexpr char kConfig[] = "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                           "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                           "TokenConstant=B3NCH\nFactoryPassword=";

fs::path MakeRunDir() {
    // mkdtemp writes the chosen name into this buffer, so it must be a writable array.
    char tmpl[] = "/tmp/tul-bench-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    // mkdtemp leaves the folder to its owner alone; execute permission lets other users pass
    // through it without listing it.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(dir / "xdg" / "TUL");
    return dir;
}

} // namespace

BenchSite::BenchSite() : m_netns(testnet::EnterPrivateNetns()), m_dir(MakeRunDir()) {
    m_conf = (m_dir / "tul.conf").string();
    testsite::Write(m_conf, std::string(kConfig) + kPassword + "\n");
    setenv("TUL_CONFIG", m_conf.c_str(), 1);
    // Reloading has to follow the setenv of TUL_CONFIG, or the values would not come from the file
    // just written.
    ovSiteConfig::Reload();
    g_OdpMulticastMac.Reload();
    setenv("XDG_DATA_HOME", (m_dir / "xdg").c_str(), 1);
    setenv("TUL_SCM_ROOT", (m_dir / "services").c_str(), 1);
    if (!m_netns)
        return;
    m_dev = std::make_unique<e2e::DeviceSide>(m_dir / "dev");
    m_ok = m_dev->Ok();
}

BenchSite::~BenchSite() {
    // The device side uses a folder inside m_dir, so it ends before the tree is removed.
    m_dev.reset();
    if (!std::getenv("TUL_BENCH_KEEP"))
        fs::remove_all(m_dir);
}

// The simulator logs every frame to stderr: it gets a file of the run's instead of ours.
bool BenchSite::StartSim(int count) {
    if (!m_dev)
        return false;
    // O_CLOEXEC applies to this descriptor only; the copy dup2 makes on stderr stays open across
    // an exec. If the open fails, stderr is left as it is.
    int log = open((m_dir / "odp-sim.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int saved = dup(STDERR_FILENO);
    if (log >= 0)
        dup2(log, STDERR_FILENO);
    bool ok = m_dev->StartSim(ODP_SIM, m_conf, count, "");
    if (saved >= 0) {
        // The redirection covers the whole process, so it is undone as soon as StartSim returns.
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (log >= 0)
        close(log);
    return ok;
}

void BenchSite::StopSim() {
    if (m_dev)
        m_dev->StopSim();
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes a copy because it sorts. {5, 1, 3} gives the middle value 3; {4, 1, 3, 2} gives (2 + 3) /
// 2 = 2.5.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
