/*
 * Finds and opens the Ethernet adapters, keeps track of the selected one, and manages the TFTP
 * service with its settings file. Construction opens each usable capture device, completes its
 * record from the system's adapter table, selects the saved adapter and notes the UDP ports in
 * use. Each record owns its capture handle, and a lock in the record keeps sending, breaking a
 * read and closing apart. The service methods each open their own manager session, act on the
 * reported state and poll for a limited time. The settings methods work only on an ini file that
 * already exists.
 */
#include "core/runtime/ovEnv.h"

#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovAppCore.h"
#include "platform/iphlp/IpHelper.h"
#include "platform/scm/ServiceControl.h"
#include "platform/win32/ProfileIni.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <optional>

namespace {

// Room for a full Ethernet frame: 14 header bytes and 1500 of payload.
constexpr int kSnapLen = 1514;
constexpr int kReadTimeoutMs = 500;
constexpr char kOdpFilter[] = "ether proto 0xc1c1";
constexpr WORD kTftpPort = 69;

std::wstring Wide(const char* s) { return s ? text::FromUtf8(s) : std::wstring(); }

// Tells a failed query (nullopt) from a system without adapters (empty table). EnumAdapters skips
// its table check in the first case and skips each device in the second.
std::optional<std::vector<IP_ADAPTER_INFO>> GetAdaptersInfoList() {
    std::vector<IP_ADAPTER_INFO> table;
    DWORD rc = GetAdaptersInfo(table);
    if (rc != NO_ERROR && rc != ERROR_NO_DATA) {
        TulLog(0, L"GetAdaptersInfo alloc failed error = %d)", static_cast<int>(rc));
        return std::nullopt;
    }
    return table;
}

// Opens one capture device as the ODP reader and writer need it; null (logged) when it
// cannot be opened, is not Ethernet or takes no filter.
pcap_t* OpenAdapter(const char* name) {
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* h = pcap_create(name, err);
    // The chain stops at the first failure. The options must come before pcap_activate, which
    // fixes them, and the link type is known only after it. Activation returns positive values for
    // mere warnings, hence the test for >= 0. Immediate mode hands over frames as they arrive
    // instead of holding them until the time-out.
    bool ok = h && pcap_set_snaplen(h, kSnapLen) == 0 && pcap_set_promisc(h, 1) == 0 &&
              pcap_set_timeout(h, kReadTimeoutMs) == 0 && pcap_set_immediate_mode(h, 1) == 0 &&
              pcap_activate(h) >= 0 && pcap_datalink(h) == DLT_EN10MB;
    if (!ok) {
        TulLog(0, L"\nUnable to open the adapter. %s is not supported by WinPcap", Wide(name));
        if (h) pcap_close(h);
        return nullptr;
    }
    bpf_program code{};
    // The filter tests only the Ethernet type, so the unknown netmask does not affect it.
    if (pcap_compile(h, &code, kOdpFilter, 1, PCAP_NETMASK_UNKNOWN) != 0) {
        TulLog(0, L"Error compiling filter: wrong syntax");
        pcap_close(h);
        return nullptr;
    }
    int set = pcap_setfilter(h, &code);
    // Freed whether or not the filter was set; the handle no longer needs the compiled program.
    pcap_freecode(&code);
    if (set != 0) {
        TulLog(0, L"Error to set filter");
        pcap_close(h);
        return nullptr;
    }
    return h;
}

std::wstring FirstIpv4(const pcap_if_t& dev) {
    for (const pcap_addr_t* a = dev.addresses; a; a = a->next) {
        if (!a->addr || a->addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->addr);
        if (in->sin_addr.s_addr == 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return Wide(text);
    }
    return {};
}

// The system's record of a capture device; null when the table does not list it.
const IP_ADAPTER_INFO* FindAdapter(const std::vector<IP_ADAPTER_INFO>& table, const char* name) {
    auto it = std::find_if(table.begin(), table.end(), [&](const IP_ADAPTER_INFO& e) { return e.AdapterName == name; });
    return it == table.end() ? nullptr : &*it;
}

// Completes the record from the system's adapter table.
void MatchAdapter(__IFINFO__& rec, const char* name, const IP_ADAPTER_INFO& info) {
    TulLog(2, L"dev->name = %S", name);
    std::memcpy(rec.m_abMac, info.Address, 6);
    const BYTE* m = rec.m_abMac;
    TulLog(2, L" -> network adapter MAC address [%02X-%02X-%02X-%02X-%02X-%02X]", m[0], m[1], m[2], m[3], m[4], m[5]);
    // An address found by the capture library wins; the table's first entry only fills a gap.
    if (rec.m_strIPAddress.empty() && !info.IpAddressList.empty()) {
        rec.m_strIPAddress = Wide(info.IpAddressList.front().c_str());
        TulLog(2, L" -> network adapter IP address %S, from IP_ADDR_STRING", info.IpAddressList.front());
    }
    // SelectSaved compares this text with the saved setting.
    rec.m_strDescription = Wide(info.Description.c_str());
    TulLog(2, L" -> network adapter Description = %s", rec.m_strDescription);
}

} // namespace

__IFINFO__::~__IFINFO__() { Close(); }

void __IFINFO__::Close() {
    // Waits for a running Send or BreakLoop to finish, so neither works on a closed handle. A
    // second call finds a null handle and closes nothing.
    std::lock_guard lock(m_Lock);
    if (m_pHandle) pcap_close(m_pHandle);
    m_pHandle = nullptr;
    m_strIPAddress.clear();
    m_strDescription.clear();
}

pcap_t* __IFINFO__::GetHandle() {
    // The lock covers only the fetch. The caller reads without it, so a read of up to 500 ms does
    // not hold up Send; in return, the record must not be closed while a read is running.
    std::lock_guard lock(m_Lock);
    return m_pHandle;
}

bool __IFINFO__::Send(const BYTE* frame, DWORD length) {
    std::lock_guard lock(m_Lock);
    // Gives false on a closed record as well as on a failed send.
    return m_pHandle && pcap_sendpacket(m_pHandle, frame, static_cast<int>(length)) == 0;
}

bool __IFINFO__::CloseFailed(pcap_t* handle) {
    std::lock_guard lock(m_Lock);
    // Closes only the handle that the caller saw fail. If it has been closed or replaced
    // meanwhile, the record stays as it is and false tells the caller not to report the loss.
    if (!handle || m_pHandle != handle) return false;
    pcap_close(m_pHandle);
    m_pHandle = nullptr;
    return true;
}

void __IFINFO__::BreakLoop() {
    std::lock_guard lock(m_Lock);
    if (m_pHandle) pcap_breakloop(m_pHandle);
}

// The setting may be null: the first adapter is then selected and nothing is saved.
ovEnv::ovEnv(IAdapterSetting* setting) : m_pSetting(setting) {
    EnumAdapters();
    GetUdpPorts();
}

ovEnv::~ovEnv() {
    // Cleared first, because it points into a record that the next line destroys.
    m_pSelected = nullptr;
    m_Adapters.clear();
    m_UdpPorts.clear();
}

void ovEnv::EnumAdapters() {
    std::optional<std::vector<IP_ADAPTER_INFO>> table = GetAdaptersInfoList();
    TulLog(2, L"call pcap_findalldevs_ex to enum network adapter");
    pcap_if_t* devs = nullptr;
    char err[PCAP_ERRBUF_SIZE] = {};
    if (pcap_findalldevs(&devs, err) == -1) {
        TulLog(0, L"Error in pcap_findalldevs: %S", err);
        return;
    }
    for (const pcap_if_t* dev = devs; dev; dev = dev->next) {
        if (dev->flags & PCAP_IF_LOOPBACK) continue;
        // Capture devices that are no Ethernet link ("any", nflog, nfqueue, dbus-*) are not opened.
        const IP_ADAPTER_INFO* info = table ? FindAdapter(*table, dev->name) : nullptr;
        // Without a table the type cannot be checked here, and the link type test in OpenAdapter
        // is what keeps other devices out.
        if (table && (!info || info->Type != MIB_IF_TYPE_ETHERNET)) {
            TulLog(2, L"%S is not an Ethernet adapter, skipped", dev->name);
            continue;
        }
        TulLog(2, L"call pcap_open to %S", dev->name);
        pcap_t* h = OpenAdapter(dev->name);
        // One adapter that fails to open does not stop the search.
        if (!h) continue;
        auto rec = std::make_unique<__IFINFO__>();
        // From here the record owns the handle and closes it in its destructor.
        rec->m_pHandle = h;
        rec->m_strIPAddress = FirstIpv4(*dev);
        if (!rec->m_strIPAddress.empty())
            TulLog(2, L"network adapter IP address %s, from pcap_addr", rec->m_strIPAddress);
        if (info) MatchAdapter(*rec, dev->name, *info);
        m_Adapters.push_back(std::move(rec));
    }
    SelectSaved();
    TulLog(2, L"call pcap_freealldevs to release.");
    pcap_freealldevs(devs);
}

// The saved description, matched exactly; else the first adapter, which becomes the saved one.
void ovEnv::SelectSaved() {
    if (m_Adapters.empty()) return;
    // An empty saved name is not compared, since it would match a record without a description.
    std::wstring saved = m_pSetting ? m_pSetting->GetAdapter() : std::wstring();
    if (!saved.empty()) {
        for (const auto& rec : m_Adapters) {
            if (rec->m_strDescription == saved) {
                m_pSelected = rec.get();
                return;
            }
        }
    }
    m_pSelected = m_Adapters.front().get();
    if (m_pSetting) m_pSetting->SetAdapter(m_Adapters.front()->m_strDescription);
}

void ovEnv::GetUdpPorts() {
    std::vector<MIB_UDPROW> rows;
    // When the table cannot be read the list stays empty, and IsTftpPortInUse then answers false.
    if (GetUdpTable(rows, true) != NO_ERROR) return;
    for (const auto& r : rows) m_UdpPorts.push_back(r.wLocalPort);
}

bool ovEnv::IsTftpPortInUse() const {
    // Answers from the list made at construction, not from the present state of the port.
    return std::find(m_UdpPorts.begin(), m_UdpPorts.end(), kTftpPort) != m_UdpPorts.end();
}

void ovEnv::SetAdapterPos(POSITION pos) {
    // A position is the address of a record. It is compared with the records held before it is
    // used, so an unknown one leaves the selection alone, while null clears it.
    if (pos && std::none_of(m_Adapters.begin(), m_Adapters.end(), [&](const auto& r) { return r.get() == pos; }))
        return;
    m_pSelected = static_cast<__IFINFO__*>(pos);
}

bool ovEnv::GetOwnMac(BYTE mac[6]) {
    __IFINFO__* cur = GetCurrentAdapter();
    // Without a selected adapter the caller's buffer is left untouched.
    if (!cur) return false;
    std::memcpy(mac, cur->m_abMac, 6);
    return true;
}

bool ovEnv::SendFrame(const BYTE* frame, DWORD length) {
    __IFINFO__* cur = GetCurrentAdapter();
    return cur && cur->Send(frame, length);
}

std::wstring ovEnv::ProgramFolder() {
#ifdef TUL_TEST_HOOKS
    // Tests register the service from a folder of their own; the released program never does.
    const char* dir = std::getenv("TUL_PROGRAM_DIR");
    // An unset or empty variable falls through to the program's own folder.
    if (dir && *dir) return Wide(dir);
#endif
    std::wstring folder;
    GetAppFolder(folder);
    return folder;
}

// ---- TFTP service ----

namespace {

constexpr wchar_t kServiceName[] = L"OvTftpd32_svc";
constexpr wchar_t kDisplayName[] = L"OvTftpd32 service edition";
constexpr wchar_t kDescription[] = L"Tftpd32 operates a TFTP server";
constexpr wchar_t kServiceBinary[] = L"tftpd32_svc";
constexpr wchar_t kIniName[] = L"tftpd32.ini";
constexpr wchar_t kIniSection[] = L"TFTPD32";
// Shared by the waits below: with 1000 ms pauses it allows about 25 seconds, with 200 ms pauses
// about 5.
constexpr int kPolls = 25;

// The manager and the service, both with full access, closed when the session ends.
struct ScmSession {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;

    bool Open() {
        // If the service cannot be opened, the manager handle stays set and the destructor closes
        // it.
        manager = OpenSCManagerW(SC_MANAGER_ALL_ACCESS);
        if (manager) service = OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS);
        return service != nullptr;
    }
    ~ScmSession() {
        if (service) CloseServiceHandle(service);
        if (manager) CloseServiceHandle(manager);
    }
};

// Writes the state only on success, so callers must test the result before they use it.
bool QueryState(SC_HANDLE service, DWORD& state) {
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) return false;
    state = status.dwCurrentState;
    return true;
}

// The program starts the service itself: a disabled or automatic start type becomes on demand.
void MakeDemandStart(SC_HANDLE service) {
    QUERY_SERVICE_CONFIG config;
    // A service whose configuration cannot be read keeps its start type; callers are not told.
    if (!QueryServiceConfigW(service, &config)) return;
    if (config.dwStartType != SERVICE_DISABLED && config.dwStartType != SERVICE_AUTO_START) return;
    if (!ChangeServiceStartType(service, SERVICE_DEMAND_START))
        TulLog(0, L"service start failed, startype = %d, error code", static_cast<int>(config.dwStartType));
}

} // namespace

int ovEnv::InstallTftpService() {
    SC_HANDLE manager = OpenSCManagerW(SC_MANAGER_ALL_ACCESS);
    if (!manager) return 0;
    std::string binary = text::ToUtf8(ProgramFolder() + L"/" + kServiceBinary);
    // Created with automatic start; the first start or stop that goes through MakeDemandStart
    // turns this into on demand.
    SC_HANDLE service = CreateServiceW(manager, kServiceName, kDisplayName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, binary);
    int result = 0;
    if (service) {
        SetServiceDescription(service, kDescription);
        CloseServiceHandle(service);
        result = 1;
    }
    CloseServiceHandle(manager);
    return result;
}

int ovEnv::RemoveTftpService() {
    ScmSession scm;
    if (!scm.Open()) return 0;
    DWORD state = 0;
    // A service that is already stopped goes straight to deletion. Otherwise it is asked to stop
    // and polled once a second.
    if (QueryState(scm.service, state) && state != SERVICE_STOPPED) {
        SERVICE_STATUS status;
        if (ControlService(scm.service, SERVICE_CONTROL_STOP, &status)) Sleep(1000);
        for (int i = 0; i < kPolls; ++i) {
            if (QueryState(scm.service, state) && state == SERVICE_STOPPED) break;
            Sleep(1000);
        }
    }
    // Tried even when the polls ran out before the service stopped; the result tells only whether
    // the deletion was accepted.
    return DeleteService(scm.service) ? 1 : 0;
}

DWORD ovEnv::StartTftpService() {
    ScmSession scm;
    // Zero means success here, unlike the other service methods, where 1 does; failures return the
    // service error code.
    if (!scm.Open()) return GetLastServiceError();
    DWORD state = 0;
    if (QueryState(scm.service, state)) {
        if (state == SERVICE_RUNNING) return 0;
        if (state == SERVICE_START_PENDING) {
            Sleep(1000);
            return 0;
        }
    }
    // Must come before the start, because a disabled service cannot be started.
    MakeDemandStart(scm.service);
    DWORD result = StartServiceW(scm.service) ? 0 : GetLastServiceError();
    SERVICE_STATUS status;
    // Resumes a service that was paused, which StartServiceW does not do.
    if (ControlService(scm.service, SERVICE_CONTROL_CONTINUE, &status)) Sleep(200);
    // Gives the service time to report that it runs. The result stays that of StartServiceW,
    // whatever the polls find.
    for (int i = 0; i < kPolls; ++i) {
        bool queried = QueryState(scm.service, state);
        if (queried && state == SERVICE_RUNNING) break;
        if (queried) Sleep(200);
    }
    return result;
}

int ovEnv::StopTftpService() {
    ScmSession scm;
    if (!scm.Open()) return 0;
    DWORD state = 0;
    if (QueryState(scm.service, state)) {
        if (state == SERVICE_STOPPED) return 1;
        // A stop already under way gets one second and then counts as done.
        if (state == SERVICE_STOP_PENDING) {
            Sleep(1000);
            return 1;
        }
    }
    int result = 0;
    SERVICE_STATUS status;
    if (ControlService(scm.service, SERVICE_CONTROL_STOP, &status)) Sleep(200);
    for (int i = 0; i < kPolls; ++i) {
        // Only a stopped state seen here gives 1; if all 25 polls pass without it, the result
        // stays 0.
        if (QueryState(scm.service, state) && state == SERVICE_STOPPED) {
            result = 1;
            break;
        }
        Sleep(200);
    }
    // Applied even after a failed stop, so that the service does not start by itself with the
    // system.
    MakeDemandStart(scm.service);
    return result;
}

DWORD ovEnv::RestartTftpService() {
    // The result is ignored: the start is tried even when the service was not running or did not
    // stop.
    StopTftpService();
    Sleep(1000);
    return StartTftpService();
}

int ovEnv::IsTftpServiceRunning() {
    ScmSession scm;
    DWORD state = 0;
    if (!scm.Open() || !QueryState(scm.service, state)) return 0;
    if (state == SERVICE_RUNNING) return 1;
    // A service still starting counts as running after a pause of one second.
    if (state == SERVICE_START_PENDING) {
        Sleep(1000);
        return 1;
    }
    return 0;
}

std::wstring ovEnv::TftpIniPath() const { return ProgramFolder() + L"/" + kIniName; }

int ovEnv::SetTftpBaseDirectory(const std::wstring& path) {
    std::wstring ini = TftpIniPath();
    // A missing file is reported as 0 and not created by the write.
    if (!IsFileExist(ini)) return 0;
    return WritePrivateProfileStringW(kIniSection, L"BaseDirectory", path.c_str(), ini.c_str()) ? 1 : 0;
}

int ovEnv::SetTftpLocalIP(const std::wstring& ip) {
    std::wstring ini = TftpIniPath();
    if (!IsFileExist(ini)) return 0;
    return WritePrivateProfileStringW(kIniSection, L"LocalIP", ip.c_str(), ini.c_str()) ? 1 : 0;
}

namespace {
// A missing file and a missing key both give an empty string, so callers cannot tell them apart.
std::wstring ReadTftpKey(const std::wstring& ini, const wchar_t* key) {
    if (!IsFileExist(ini)) return {};
    wchar_t buffer[260] = {};
    // The size includes the terminator, so a value longer than 259 characters is cut.
    GetPrivateProfileStringW(kIniSection, key, L"", buffer, 260, ini.c_str());
    return buffer;
}
} // namespace

std::wstring ovEnv::GetTftpLocalIP() { return ReadTftpKey(TftpIniPath(), L"LocalIP"); }
std::wstring ovEnv::GetTftpBaseDirectory() { return ReadTftpKey(TftpIniPath(), L"BaseDirectory"); }
