/*
 * Owns the log, the network environment and the settings store, and drives the TFTP service. A
 * setting lives in a registry key when that key is open and otherwise in a section of "tul.ini"; a
 * null handle is what switches the getters and setters over. ReadOwnVersion has to run before
 * LoadSettings, which stores the version, and the data folder has to exist before the fallback
 * file can be made. On the way down the workers stop first, because the catalogue thread writes
 * settings, and the log closes last.
 */
#include "app/CTULExecCore.h"

#include "app/FwDownloadInfo.h"
#include "app/HttpEntity.h"
#include "app/RegistryAccess.h"
#include "core/base/TulLog.h"
#include "core/device/ovDeviceServices.h"
#include "core/runtime/ovEnv.h"
#include "core/runtime/SharedUtils.h"
#include "platform/win32/Format.h"
#include "platform/win32/ProfileIni.h"
#include "platform/win32/SpecialFolders.h"
#include "platform/win32/TextCodec.h"
#include "res/BuiltinStrings.h"

#include <fcntl.h>
#include <new>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr const wchar_t* kGui = L"GUI";
constexpr const wchar_t* kSetting = L"Setting";
constexpr DWORD kDefaultMinLocator = 30;
constexpr const wchar_t* kDefaultSection = L"en-US";
// The name of the default display language: the built-in string 7001, never a language file's.
std::wstring DefaultLanguage() { return std::wstring(res::BuiltinString(7001)); }
// Counted in characters with the terminator, so a longer text in "tul.ini" comes back cut to 259.
constexpr DWORD kIniBuffer = 260;
constexpr DWORD kLogMaxSize = 0xA00000;
// Service control error codes the TFTP wrappers meet.
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
// A service that still runs after this many stops is not started again.
constexpr int kTftpStops = 5;

std::wstring RootPath() { return FormatW(L"SOFTWARE\\%s\\%s", L"Orvex", L"TUL"); }

// The leading decimal number of a text (blanks and a sign allowed before it); 0 without digits.
DWORD LeadingNumber(std::wstring_view text) {
    // "  12abc" gives 12: the blanks are skipped and the first character that is no digit ends the
    // number.
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = i < text.size() && text[i] == L'-';
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    DWORD n = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) n = n * 10 + DWORD(text[i] - L'0');
    // Unsigned arithmetic wraps here, so "-1" gives 4294967295. Too many digits wrap in the loop
    // as well: "4294967297" gives 1.
    return negative ? 0u - n : n;
}

// CreateFileW with CREATE_NEW: makes an empty file only when there is none.
void CreateIfMissing(const std::wstring& path) {
    // O_EXCL makes the open fail on a file that exists, which keeps its stored settings. The
    // failure is not reported; a file that could not be made shows later, when a write to it is
    // logged as failed.
    int fd = ::open(text::ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

void FlushAndClose(HKEY& key) {
    if (!key) return;
    RegFlushKey(key);
    RegCloseKey(key);
    // Null marks the key as closed, so a second call does nothing and no stale handle is used.
    key = nullptr;
}

// Lets the environment read and store the adapter choice without knowing the application class. It
// holds a plain reference, so the core must outlive it.
struct AdapterSetting : IAdapterSetting {
    explicit AdapterSetting(CTULExecCore& owner) : app(owner) {}
    std::wstring GetAdapter() override { return app.GetAdapter(); }
    void SetAdapter(const std::wstring& description) override { app.SetAdapter(description); }
    CTULExecCore& app;
};

} // namespace

CTULExecCore::CTULExecCore() : m_pAdapterSetting(std::make_unique<AdapterSetting>(*this)) {}

// Covers an owner that skipped the regular shut-down. After one, the settings, environment and log
// steps find null members and do nothing.
CTULExecCore::~CTULExecCore() {
    StopWorkers();
    ReleaseCore();
    CloseSettings();
    DeleteEnv();
    CloseLog();
}

// Until this has run the numbers are zero, and RecordVersion would store "0.0.0".
void CTULExecCore::ReadOwnVersion() {
    const ProgramVersion v = ProgramVersion::Read();
    m_nVerMajor = v.major;
    m_nVerMinor = v.minor;
    m_nVerBuild = v.build;
    m_nVerRevision = v.revision;
}

bool CTULExecCore::OpenLog() {
    std::error_code ec;
    // On Linux this link names the running program file, from which the log takes its title. The
    // error code overload keeps a failed read from throwing.
    const std::wstring self = text::FromUtf8(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    const std::wstring path = FormatW(L"%s/%s", GetProfileFolder(), GetFileTitleFromPath(self) + L".log");
    // With nothrow a failed allocation gives null instead of an exception, and the return value
    // reports it.
    m_pLogger.reset(new (std::nothrow) ovLogger(1, path, 7, kLogMaxSize));
    SetLogger(m_pLogger.get());
    return m_pLogger != nullptr;
}

void CTULExecCore::CloseLog() {
    if (!m_pLogger) return;
    // The global pointer is cleared before the logger is deleted, so that a later TulLog call
    // cannot reach a dead object.
    SetLogger(nullptr);
    m_pLogger.reset();
}

ovEnv* CTULExecCore::NewEnv() { return new (std::nothrow) ovEnv(m_pAdapterSetting.get()); }

bool CTULExecCore::CreateEnv() {
    // NewEnv hands over a raw pointer, and m_pEnv owns it from here on. The global pointer and the
    // frame sink only borrow it.
    m_pEnv.reset(NewEnv());
    if (!m_pEnv) return TulLog(0, L"environment variable create failed!!"), false;
    SetEnv(m_pEnv.get());
    ovDeviceServices::SetFrameSink(m_pEnv.get());
    return true;
}

void CTULExecCore::DeleteEnv() {
    if (!m_pEnv) return;
    // Both borrowed pointers are withdrawn before the object goes, or frames and GetEnv callers
    // would still be led to it.
    ovDeviceServices::SetFrameSink(nullptr);
    SetEnv(nullptr);
    m_pEnv.reset();
}

void CTULExecCore::SetTftpBaseDirectory() {
    if (ovEnv* env = GetEnv()) env->SetTftpBaseDirectory(GetDataFolder());
}

// Must come before CloseSettings: the catalogue thread stores its tag and update stamp through the
// settings, and with the keys closed those would land in "tul.ini".
void CTULExecCore::StopWorkers() {
    WaitFwXmlThread();
    StopPoller();
    StopCore();
}

DWORD CTULExecCore::StartTftpService() {
    ovEnv* env = GetEnv();
    if (!env) return ERROR_SERVICE_REQUEST_TIMEOUT;
    // Each pass first asks whether the service runs, and only a stopped one is started. The passes
    // with stops at 0 to 4 each stop it once; the sixth check, with stops at 5, gives up.
    for (int stops = 0;; ++stops) {
        if (!env->IsTftpServiceRunning()) {
            // The address is set anew before each start, since the selected adapter may have
            // changed. Without a current adapter the address set earlier stays.
            if (__IFINFO__* adapter = env->GetCurrentAdapter()) env->SetTftpLocalIP(adapter->m_strIPAddress);
            DWORD rc = env->StartTftpService();
            // The first start on a machine registers the service, as an installer would.
            if (rc == ERROR_SERVICE_DOES_NOT_EXIST && env->InstallTftpService()) rc = env->StartTftpService();
            TulLog(2, L"start tftp server, error code = %d", rc);
            return rc;
        }
        if (stops == kTftpStops) {
            TulLog(0, L"tftp server still runs after %d stops, not started again", kTftpStops);
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
        // The stop's result is only logged; the next pass decides by asking again whether the
        // service runs.
        TulLog(2, L"stop tftp server result = %d, restart tftp server again!", env->StopTftpService());
    }
}

void CTULExecCore::StopTftpService() {
    ovEnv* env = GetEnv();
    if (!env) return;
    const int result = env->StopTftpService();
    TulLog(result ? 2 : 0, L"stop tftp server result = %d", result);
}

BOOL CTULExecCore::IsTftpPortInUse() const {
    ovEnv* env = GetEnv();
    return env && env->IsTftpPortInUse() ? TRUE : FALSE;
}

bool CTULExecCore::IsSameVersion(DWORD major, DWORD minor, DWORD build) const {
    return major == m_nVerMajor && minor == m_nVerMinor && build == m_nVerBuild;
}

std::wstring CTULExecCore::GetDataFolder() { return FormatW(L"%s/%s", GetAppDataFolder(), L"TUL"); }

std::wstring CTULExecCore::GetIniPath() { return FormatW(L"%s/%s", GetDataFolder(), L"tul.ini"); }

std::wstring CTULExecCore::VersionText() const {
    return FormatW(L"%d.%d.%d", m_nVerMajor, m_nVerMinor, m_nVerBuild);
}

// Each section falls back by itself, so GUI may live in the registry while Setting lives in
// "tul.ini". A key has to be opened before its step runs, because RecordVersion and
// WriteSettingDefaults choose the store by its handle.
void CTULExecCore::LoadSettings() {
    const std::wstring root = RootPath();
    m_hKeyRoot = RegOpenOrCreateKey32(HKEY_LOCAL_MACHINE, root.c_str(), true, true);
    m_hKeyGUI = RegOpenOrCreateKey32(HKEY_LOCAL_MACHINE, FormatW(L"%s\\%s", root, kGui).c_str(), true, true);
    RecordVersion();
    m_hKeySetting = RegOpenOrCreateKey32(HKEY_LOCAL_MACHINE, FormatW(L"%s\\%s", root, kSetting).c_str(), true, true);
    WriteSettingDefaults();
}

void CTULExecCore::RecordVersion() {
    if (!m_hKeyGUI) {
        CreateIfMissing(GetIniPath());
        // The fallback file gets the version at each start, without a comparison with the stored
        // one.
        WriteText(nullptr, kGui, L"Version", VersionText());
        return;
    }
    const std::wstring stored = RegReadString(m_hKeyGUI, L"Version", L"");
    if (stored.empty()) {
        RegWriteString(m_hKeyGUI, L"Version", VersionText().c_str());
        return;
    }
    std::vector<std::wstring_view> parts;
    // The parts are views into the stored string, which must stay alive and unchanged until they
    // have been compared.
    std::wstring_view rest = stored;
    for (size_t dot; (dot = rest.find(L'.')) != std::wstring_view::npos; rest.remove_prefix(dot + 1))
        parts.push_back(rest.substr(0, dot));
    parts.push_back(rest);
    const bool same = parts.size() >= 3 &&
                      IsSameVersion(LeadingNumber(parts[0]), LeadingNumber(parts[1]), LeadingNumber(parts[2]));
    if (!same) RegWriteString(m_hKeyGUI, L"Version", VersionText().c_str());
}

void CTULExecCore::WriteSettingDefaults() {
    if (m_hKeySetting) {
        if (RegReadString(m_hKeySetting, L"Section", L"").empty())
            RegWriteString(m_hKeySetting, L"Section", kDefaultSection);
        if (RegReadString(m_hKeySetting, L"Language", L"").empty())
            RegWriteString(m_hKeySetting, L"Language", DefaultLanguage().c_str());
        // In the registry a stored 0 cannot be told from a missing value, so both become 30.
        if (RegReadDword(m_hKeySetting, L"MinLocator", 0) == 0)
            RegWriteDword(m_hKeySetting, L"MinLocator", kDefaultMinLocator);
        return;
    }
    CreateIfMissing(GetIniPath());
    const ProfileIniFile ini(GetIniPath().c_str());
    auto empty = [&ini](const wchar_t* name) {
        wchar_t buffer[kIniBuffer];
        // GetString returns the length copied, so a missing name and an empty text both count as
        // empty.
        return ini.GetString(kSetting, name, L"", buffer, kIniBuffer) == 0;
    };
    if (empty(L"Section")) WriteText(nullptr, kSetting, L"Section", kDefaultSection);
    if (empty(L"Language")) WriteText(nullptr, kSetting, L"Language", DefaultLanguage());
    // Here only an empty text counts as missing: a stored 0 stays.
    if (empty(L"MinLocator")) WriteNumber(nullptr, kSetting, L"MinLocator", kDefaultMinLocator);
}

// From here on the getters and setters would use "tul.ini", so nothing that stores settings may
// still run.
void CTULExecCore::CloseSettings() {
    FlushAndClose(m_hKeyGUI);
    FlushAndClose(m_hKeySetting);
    FlushAndClose(m_hKeyRoot);
}

std::wstring CTULExecCore::ReadText(HKEY key, const wchar_t* section, const wchar_t* name) {
    if (key) return RegReadString(key, name, L"");
    wchar_t buffer[kIniBuffer];
    DWORD n = GetPrivateProfileStringW(section, name, L"", buffer, kIniBuffer, GetIniPath().c_str());
    // The string is built from the returned length, so a missing name gives an empty text.
    return std::wstring(buffer, n);
}

// A failed write changes nothing else; it is only logged.
void CTULExecCore::WriteText(HKEY key, const wchar_t* section, const wchar_t* name, const std::wstring& text) {
    const bool written = key ? RegWriteString(key, name, text.c_str()) != 0
                             : WritePrivateProfileStringW(section, name, text.c_str(), GetIniPath().c_str()) != 0;
    if (!written) TulLog(1, L"setting %s\\%s could not be written", section, name);
}

void CTULExecCore::WriteNumber(HKEY key, const wchar_t* section, const wchar_t* name, DWORD value) {
    // The file holds the number as decimal text, which GetMinLocator parses back with
    // LeadingNumber.
    const bool written =
        key ? RegWriteDword(key, name, value) != 0
            : WritePrivateProfileStringW(section, name, FormatW(L"%d", value).c_str(), GetIniPath().c_str()) != 0;
    if (!written) TulLog(1, L"setting %s\\%s could not be written", section, name);
}

std::wstring CTULExecCore::GetCtrlListColumns() { return ReadText(m_hKeyGUI, kGui, L"CtrlListColumns"); }
std::wstring CTULExecCore::GetEtag() { return ReadText(m_hKeyGUI, kGui, L"Etag"); }
std::wstring CTULExecCore::GetAdapter() { return ReadText(m_hKeySetting, kSetting, L"Adapter"); }
std::wstring CTULExecCore::GetFwInfoUpdate() { return ReadText(m_hKeySetting, kSetting, L"FwInfoUpdate"); }
std::wstring CTULExecCore::GetSection() {
    if (m_hKeySetting) return RegReadString(m_hKeySetting, L"Section", L"");
    // A value the loader could not write (no data folder for "tul.ini") reads as its default.
    const ProfileIniFile ini(GetIniPath().c_str());
    // Only a missing name gives the default; one stored with an empty text is returned empty.
    if (!ini.HasKey(kSetting, L"Section")) return kDefaultSection;
    wchar_t buffer[kIniBuffer];
    return std::wstring(buffer, ini.GetString(kSetting, L"Section", L"", buffer, kIniBuffer));
}

// A missing value reads as 0 from either store.
int CTULExecCore::GetStarted() {
    if (m_hKeyGUI) return static_cast<int>(RegReadDword(m_hKeyGUI, L"Started", 0));
    return static_cast<int>(GetPrivateProfileIntW(kGui, L"Started", 0, GetIniPath().c_str()));
}

// A missing value reads as 0 from the registry but as 30 from the file. Text in the file is read
// up to its first other character, so "15 min" gives 15 and an empty text gives 0.
DWORD CTULExecCore::GetMinLocator() {
    if (m_hKeySetting) return RegReadDword(m_hKeySetting, L"MinLocator", 0);
    const ProfileIniFile ini(GetIniPath().c_str());
    if (!ini.HasKey(kSetting, L"MinLocator")) return kDefaultMinLocator;
    wchar_t buffer[kIniBuffer];
    return LeadingNumber(std::wstring_view(buffer, ini.GetString(kSetting, L"MinLocator", L"", buffer, kIniBuffer)));
}

void CTULExecCore::SetCtrlListColumns(const std::wstring& text) { WriteText(m_hKeyGUI, kGui, L"CtrlListColumns", text); }
void CTULExecCore::SetEtag(const std::wstring& text) { WriteText(m_hKeyGUI, kGui, L"Etag", text); }
void CTULExecCore::SetStarted(DWORD value) { WriteNumber(m_hKeyGUI, kGui, L"Started", value); }
void CTULExecCore::SetAdapter(const std::wstring& text) { WriteText(m_hKeySetting, kSetting, L"Adapter", text); }
void CTULExecCore::SetFwInfoUpdate(const std::wstring& text) { WriteText(m_hKeySetting, kSetting, L"FwInfoUpdate", text); }
void CTULExecCore::SetMinLocator(DWORD value) { WriteNumber(m_hKeySetting, kSetting, L"MinLocator", value); }
void CTULExecCore::SetSection(const std::wstring& text) { WriteText(m_hKeySetting, kSetting, L"Section", text); }
void CTULExecCore::SetLanguage(const std::wstring& text) { WriteText(m_hKeySetting, kSetting, L"Language", text); }

std::wstring CTULExecCore::QueryEntityTag(const std::wstring& host, const std::wstring& path, int secure,
                                         const std::wstring& knownTag) {
    return HttpEntity::QueryEntityTag(host, path, secure, knownTag);
}

std::optional<std::wstring> CTULExecCore::GetEntity(const std::wstring& host, const std::wstring& path, int secure) {
    return HttpEntity::GetEntity(host, path, secure, FwCatalog::FwXmlPath());
}

void CTULExecCore::StartFwDownload(FwTargetEntry* entry) {
    // The entry is wrapped at once, so the caller must neither delete nor use it after the call.
    FwDownloadInfo::StartFor(std::unique_ptr<FwTargetEntry>(entry), this);
}

void CTULExecCore::WaitAndClose(std::unique_ptr<Win32Thread>& thread) {
    if (!thread) return;
    // Joined before the object is deleted, so the thread has ended by then. The reset leaves the
    // caller's pointer null, and a repeated call returns at once.
    thread->Join(INFINITE);
    thread.reset();
}

void CTULExecCore::StopFwDownloads() { FwDownloadInfo::CancelAllAndWait(); }
