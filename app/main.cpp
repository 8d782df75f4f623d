// The program's entry. It starts the way the application object does (data folder, log,
// settings, network environment, core, TFTP service); until the main window is built it then
// scans the selected adapter once, lists the devices that answered and shuts down.
#include "app/CTULExecApp.h"
#include "app/ConsoleWindow.h"
#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovEnv.h"
#include "core/base/ovLogger.h"
#include "core/base/ovSiteConfig.h"
#include "core/protocol/odp_frame.h"
#include "platform/win32/SpecialFolders.h"
#include "platform/win32/TextCodec.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr DWORD kScanTimeoutMs = 60000;
constexpr int kTftpStartTries = 3;

struct AdapterSetting : IAdapterSetting {
    explicit AdapterSetting(CTULExecApp& owner) : app(owner) {}
    std::wstring GetAdapter() override { return app.GetAdapter(); }
    void SetAdapter(const std::wstring& description) override { app.SetAdapter(description); }
    CTULExecApp& app;
};

void Print(const std::wstring& line) {
    std::printf("%s\n", text::ToUtf8(line).c_str());
}

void ListAdapters(const ovEnv& env) {
    Print(L"Adapters:");
    for (const auto& info : env.GetAdapterList())
        Print(FormatW(L"  %s  %s  %s", info->m_strDescription, DashedMac(info->m_abMac), info->m_strIPAddress));
}

constexpr DWORD kServiceDoesNotExist = 1060;

// Stops a service left running from before and starts it afresh; the start's result. On the
// first start on a machine the service is registered first, as an installer would.
DWORD StartTftpService(ovEnv& env) {
    for (int i = 0; i < kTftpStartTries; ++i) {
        if (!env.IsTftpServiceRunning()) {
            DWORD rc = env.StartTftpService();
            if (rc == kServiceDoesNotExist && env.InstallTftpService())
                rc = env.StartTftpService();
            TulLog(2, L"start tftp server, error code = %d", rc);
            return rc;
        }
        TulLog(2, L"stop tftp server result = %d, restart tftp server again!", env.StopTftpService());
    }
    return 1;
}

void ListDevices(const ConsoleWindow& window) {
    Print(FormatW(L"%-18s %-16s %-14s %-12s %s", L"MAC Address", L"IPv4 Address", L"Model", L"Firmware",
                  L"System Name"));
    for (ovDevice* d : window.Devices())
        Print(FormatW(L"%-18s %-16s %-14s %-12s %s", DashedMac(d->GetMac()), IpToString(d->GetIPv4Address()),
                      d->GetModel(), d->GetFwVersion(), d->GetSystemName()));
    Print(FormatW(L"%d device(s) found.", static_cast<int>(window.Devices().size())));
}

int Run(CTULExecApp& app, const wchar_t* adapterArg) {
    std::wstring dataFolder = CTULExecApp::GetDataFolder();
    std::error_code ec;
    std::filesystem::create_directories(text::ToUtf8(dataFolder), ec);
    app.LoadSettings();
    if (adapterArg)
        app.SetAdapter(adapterArg);

    AdapterSetting setting(app);
    ovEnv env(&setting);
    app.SetEnv(&env);
    ovDeviceServices::SetFrameSink(&env);
    __IFINFO__* adapter = env.GetCurrentAdapter();
    int rc = 0;
    if (!adapter) {
        Print(L"No network adapter could be opened for ODP (run as root; choose one with --adapter NAME).");
        ListAdapters(env);
        rc = 1;
    } else if (app.CreateCore()) {
        Print(FormatW(L"Adapter: %s (%s)", adapter->m_strDescription, adapter->m_strIPAddress));
        env.SetTftpBaseDirectory(dataFolder);
        env.SetTftpLocalIP(adapter->m_strIPAddress);
        DWORD tftp = StartTftpService(env);
        Print(tftp == 0 ? L"TFTP service running." : FormatW(L"TFTP service failed to start (%u).", tftp));

        ConsoleWindow window;
        app.SetMainWnd(&window);
        if (!g_OdpMulticastMac.IsValid()) {
            // Nothing is sent: the log line of the group address says why.
            std::fprintf(stderr, "TUL: no scan: [ODP] GroupAddress in %s is missing or not a multicast address.\n",
                         ovSiteConfig::Get().Path().c_str());
            rc = 1;
        } else {
            if (!window.Scan(kScanTimeoutMs))
                Print(L"The scan did not end in time.");
            ListDevices(window);
        }
        TulLog(tftp == 0 ? 2 : 0, L"stop tftp server result = %d", env.StopTftpService());
        app.StopCore();
        app.ReleaseCore();
        app.SetMainWnd(nullptr);
        window.Close();
    } else {
        rc = 1;
    }
    ovDeviceServices::SetFrameSink(nullptr);
    app.SetEnv(nullptr);
    app.CloseSettings();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    std::wstring adapter;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--adapter") == 0 && i + 1 < argc) {
            adapter = text::FromUtf8(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--adapter NAME]\n", argv[0]);
            return 2;
        }
    }
    CTULExecApp app;
    app.ReadOwnVersion();
    ovLogger logger(1, GetProfileFolder() + L"/tul.log", 7, 0xA00000);
    app.SetLogger(&logger);
    // A refused site file ends the program before an adapter is opened.
    int rc = ovSiteConfig::CheckAtStartup() ? Run(app, adapter.empty() ? nullptr : adapter.c_str()) : 1;
    app.SetLogger(nullptr);
    return rc;
}
