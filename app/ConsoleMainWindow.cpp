/*
 * Runs one console session from start to end: check the adapter, start the TFTP service, scan,
 * print the devices, then shut everything down. DoModal does the steps in that order on the
 * calling thread, and ConsoleWindow pumps the scan's messages. Without a valid multicast address
 * the scan is left out, but the closing steps still run.
 */
#include "app/ConsoleMainWindow.h"

#include "app/CTULExecCore.h"
#include "core/base/ovSiteConfig.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovEnv.h"
#include "platform/win32/TextCodec.h"

#include <cstdio>

namespace {

void Print(const std::wstring& line) { std::printf("%s\n", text::ToUtf8(line).c_str()); }

std::wstring MacText(const BYTE* mac) {
    return FormatW(L"%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

void ListAdapters(const ovEnv& env) {
    Print(L"Adapters:");
    for (const auto& info : env.GetAdapterList())
        Print(FormatW(L"  %s  %s  %s", info->m_strDescription, MacText(info->m_abMac), info->m_strIPAddress));
}

void ListDevices(const ConsoleWindow& window) {
    Print(FormatW(L"%-18s %-16s %-14s %-12s %s", L"MAC Address", L"IPv4 Address", L"Model", L"Firmware",
                  L"System Name"));
    for (ovDevice* d : window.Devices())
        Print(FormatW(L"%-18s %-16s %-14s %-12s %s", MacText(d->GetMac()), IpToString(d->GetIPv4Address()),
                      d->GetModel(), d->GetFwVersion(), d->GetSystemName()));
    Print(FormatW(L"%d device(s) found.", static_cast<int>(window.Devices().size())));
}

} // namespace

INT_PTR ConsoleMainWindow::DoModal() {
    ovEnv* env = m_app.GetEnv();
    __IFINFO__* adapter = env->GetCurrentAdapter();
    // This exit comes before the TFTP service is started; the adapter list helps the user pick a
    // name.
    if (!adapter) {
        Print(L"No network adapter could be opened for ODP (run as root; choose one with --adapter NAME).");
        ListAdapters(*env);
        return IDABORT;
    }
    Print(FormatW(L"Adapter: %s (%s)", adapter->m_strDescription, adapter->m_strIPAddress));
    const DWORD tftp = m_app.StartTftpService();
    Print(tftp == 0 ? L"TFTP service running." : FormatW(L"TFTP service failed to start (%u).", tftp));
    const bool scanned = g_OdpMulticastMac.IsValid();
    if (!scanned) {
        // Nothing is sent: the log line of the group address says why.
        std::fprintf(stderr, "TUL: no scan: [ODP] GroupAddress in %s is missing or not a multicast address.\n",
                     ovSiteConfig::Get().Path().c_str());
    } else {
        // After a timeout the devices heard so far are still listed.
        if (!m_window.Scan(kScanTimeoutMs)) Print(L"The scan did not end in time.");
        ListDevices(m_window);
    }
    // Closing, as the main window does.
    m_app.StopTftpService();
    // Workers stop before the window closes, and the window closes before the core is released:
    // its queued blocks can refer to devices and are deleted while the core still exists.
    m_app.StopWorkers();
    m_window.Close();
    m_app.ReleaseCore();
    return scanned ? IDCANCEL : IDABORT;
}
