/*
 * Wires the application's core object, its logger and its environment to a benchmark site. The
 * constructor attaches the logger and the window, StartCore builds the environment on the site's
 * adapter and creates the core, and StopCore undoes that in reverse. DevInfoTypes needs no
 * instance, so the window classes call it from their own threads.
 */
#include "bench/common/BenchCore.h"

#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovEngine.h"
#include "core/base/ovLogger.h"

#include <algorithm>
#include <array>

namespace {

// The device-information types of a new row, in the main window's order.
constexpr odp_type_t kDevInfoTlvList[] = {33, 35, 4, 5, 7, 42, 48, 47, 22, 24, 39, 45, 46};

} // namespace

std::wstring BenchCore::Setting::GetAdapter() {
    // sizeof counts the terminating zero of the array, hence the minus one; each char is widened
    // by itself, which is enough for an ASCII interface name.
    return std::wstring(e2e::kPcIf, e2e::kPcIf + sizeof e2e::kPcIf - 1);
}

BenchCore::BenchCore() {
    // Errors only, as a user's default log.
    m_logger = std::make_unique<ovLogger>(0x1, (m_site.Dir() / "tul.log").wstring(), ovLogger::kStampTime, 0xA00000);
    m_app.SetLogger(m_logger.get());
    m_app.SetMainWnd(&m_window);
}

BenchCore::~BenchCore() {
    // The core stops while the window and the logger are still attached; the application's
    // pointers are cleared before the logger is freed.
    StopCore();
    m_app.SetMainWnd(nullptr);
    m_app.SetLogger(nullptr);
    m_logger.reset();
}

void BenchCore::StartCore() {
    m_env = std::make_unique<ovEnv>(&m_setting);
    m_app.SetEnv(m_env.get());
    ovDeviceServices::SetFrameSink(m_env.get());
    m_app.CreateCore();
}

void BenchCore::StopCore() {
    // m_env also marks a started core, so a second call, such as the destructor's after an
    // explicit stop, does nothing.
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
    // Index 258 gives the last two bytes 01 02, index 1 gives 00 01.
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
