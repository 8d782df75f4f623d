/*
 * Opens the network environment on one fixed adapter name, makes it the sink for device frames,
 * and starts or stops its TFTP service. OpenEnv hands ownership to the caller, who gives it back
 * through CloseEnv.
 */
#include "tests/e2e/mainwnd/E2eEnv.h"

#include "core/base/TulLog.h"
#include "core/device/ovDeviceServices.h"
#include "core/runtime/ovEnv.h"

namespace e2ewnd {
namespace {

constexpr DWORD kServiceDoesNotExist = 1060;
constexpr int kStopTries = 5;

class FixedAdapter : public IAdapterSetting {
public:
    explicit FixedAdapter(std::wstring name) : m_name(std::move(name)) {}
    std::wstring GetAdapter() override { return m_name; }
    void SetAdapter(const std::wstring&) override {}

private:
    std::wstring m_name;
};

class TestEnv : public ovEnv {
public:
    // The base is initialised before the member, so get() is read while `setting` still owns the
    // adapter.
    TestEnv(std::unique_ptr<FixedAdapter> setting) : ovEnv(setting.get()), m_setting(std::move(setting)) {}

private:
    std::unique_ptr<FixedAdapter> m_setting;
};

} // namespace

ovEnv* OpenEnv(const std::wstring& adapter, const std::wstring& dataFolder) {
    auto* env = new TestEnv(std::make_unique<FixedAdapter>(adapter));
    if (__IFINFO__* current = env->GetCurrentAdapter()) env->SetTftpLocalIP(current->m_strIPAddress);
    env->SetTftpBaseDirectory(dataFolder);
    ovDeviceServices::SetFrameSink(env);
    return env;
}

void CloseEnv(ovEnv* env) {
    // The sink is cleared first, so no pointer to the deleted environment stays registered.
    ovDeviceServices::SetFrameSink(nullptr);
    delete env;
}

BOOL PortInUse(ovEnv* env) { return env && env->IsTftpPortInUse() ? TRUE : FALSE; }

DWORD RestartTftp(ovEnv* env) {
    // Each pass either starts the stopped service and returns, or asks a running one to stop.
    // Still running after five passes gives 1.
    for (int i = 0; i < kStopTries; ++i) {
        if (!env->IsTftpServiceRunning()) {
            DWORD rc = env->StartTftpService();
            // If the installation fails, the caller gets 1060.
            if (rc == kServiceDoesNotExist && env->InstallTftpService()) rc = env->StartTftpService();
            TulLog(2, L"start tftp server, error code = %d", rc);
            return rc;
        }
        TulLog(2, L"stop tftp server result = %d, restart tftp server again!", env->StopTftpService());
    }
    return 1;
}

void StopTftp(ovEnv* env) {
    const int rc = env->StopTftpService();
    TulLog(rc ? 2 : 0, L"stop tftp server result = %d", rc);
}

} // namespace e2ewnd
