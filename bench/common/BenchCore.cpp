#include "bench/common/BenchCore.h"

#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovEngine.h"
#include "core/base/ovLogger.h"
#include "core/base/ovSiteConfig.h"
#include "tests/fixtures/site/SiteFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Site values of the run's own: the simulator reads the same file.
constexpr char kConfig[] = "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                           "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                           "TokenConstant=B3NCH\nFactoryPassword=";

// The device-information types of a new row, in the main window's order.
constexpr odp_type_t kDevInfoTlvList[] = {33, 35, 4, 5, 7, 42, 48, 47, 22, 24, 39, 45, 46};

fs::path MakeRunDir() {
    char tmpl[] = "/tmp/tul-bench-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(dir / "xdg" / "TUL");
    return dir;
}

} // namespace

std::wstring BenchCore::Setting::GetAdapter() {
    return std::wstring(e2e::kPcIf, e2e::kPcIf + sizeof e2e::kPcIf - 1);
}

BenchCore::BenchCore() : m_netns(testnet::EnterPrivateNetns()), m_dir(MakeRunDir()) {
    m_conf = (m_dir / "tul.conf").string();
    testsite::Write(m_conf, std::string(kConfig) + kPassword + "\n");
    setenv("TUL_CONFIG", m_conf.c_str(), 1);
    ovSiteConfig::Reload();
    g_OdpMulticastMac.Reload();
    setenv("XDG_DATA_HOME", (m_dir / "xdg").c_str(), 1);
    setenv("TUL_SCM_ROOT", (m_dir / "services").c_str(), 1);
    // Errors only, as a user's default log.
    m_logger = std::make_unique<ovLogger>(0x1, (m_dir / "tul.log").wstring(), ovLogger::kStampTime, 0xA00000);
    m_app.SetLogger(m_logger.get());
    m_app.SetMainWnd(&m_window);
    if (!m_netns)
        return;
    m_dev = std::make_unique<e2e::DeviceSide>(m_dir / "dev");
    m_ok = m_dev->Ok();
}

BenchCore::~BenchCore() {
    StopCore();
    m_dev.reset();
    m_app.SetMainWnd(nullptr);
    m_app.SetLogger(nullptr);
    m_logger.reset();
    if (!std::getenv("TUL_BENCH_KEEP"))
        fs::remove_all(m_dir);
}

// The simulator logs every frame to stderr: it gets a file of the run's instead of ours.
bool BenchCore::StartSim(int count) {
    if (!m_dev)
        return false;
    int log = open((m_dir / "odp-sim.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int saved = dup(STDERR_FILENO);
    if (log >= 0)
        dup2(log, STDERR_FILENO);
    bool ok = m_dev->StartSim(ODP_SIM, m_conf, count, "");
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (log >= 0)
        close(log);
    return ok;
}

void BenchCore::StopSim() {
    if (m_dev)
        m_dev->StopSim();
}

void BenchCore::StartCore() {
    m_env = std::make_unique<ovEnv>(&m_setting);
    m_app.SetEnv(m_env.get());
    ovDeviceServices::SetFrameSink(m_env.get());
    m_app.CreateCore();
}

void BenchCore::StopCore() {
    if (!m_env)
        return;
    m_app.StopCore();
    m_app.ReleaseCore();
    ovDeviceServices::SetFrameSink(nullptr);
    m_app.SetEnv(nullptr);
    m_env.reset();
}

ovDevice* BenchCore::Device(int index) {
    // The simulator's MACs: 02:c1:00:00 and the index in the last two bytes.
    const std::array<BYTE, 6> mac = {
        0x02, 0xc1, 0, 0, static_cast<BYTE>(index >> 8), static_cast<BYTE>(index)};
    return AppCoreFactory() ? AppCoreFactory()->FindDeviceByMac(mac.data()) : nullptr;
}

const BYTE* BenchCore::PcMac() const {
    return m_env && m_env->GetCurrentAdapter() ? m_env->GetCurrentAdapter()->m_abMac : nullptr;
}

OdpTypeList BenchCore::DevInfoTypes(ovDevice* device) {
    OdpTypeList types;
    device->Lock();
    for (odp_type_t t : kDevInfoTlvList)
        if (device->IsSupport(t))
            types.push_back(t);
    device->Unlock();
    return types;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
