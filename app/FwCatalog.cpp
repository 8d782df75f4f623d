/*
 * Keeps the firmware catalogue in step with the list on the firmware host. A worker thread
 * compares entity tags, downloads the XML file when needed and records the outcome; parsed records
 * are added to m_FwCatalog under a named mutex. Check is the full refresh: it waits for an earlier
 * worker, empties the catalogue, runs a new worker to its end and loads the file.
 */
#include "app/FwCatalog.h"

#include "app/FwCatalogParser.h"
#include "app/HttpEntity.h"
#include "app/CTULExecCore.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/base/ovSiteConfig.h"
#include "platform/win32/TextCodec.h"

#include <clocale>
#include <ctime>
#include <filesystem>
#include <locale.h>

namespace {
constexpr const wchar_t* kFwXmlObject = L"XMLfile/firmware.xml";

bool FileExists(const std::wstring& path) {
    std::error_code ec;
    // The error_code form does not throw for a bad path; it just yields false.
    return std::filesystem::is_regular_file(text::ToUtf8(path), ec);
}

// Fetches the list; the tag is stored only once the new file is in place.
bool Download(IFwCatalogSettings& settings, const std::wstring& host, const std::wstring& tag,
              const std::wstring& file) {
    if (!HttpEntity::GetEntity(host, kFwXmlObject, 1, file)) return false;
    settings.SetEtag(tag);
    return true;
}
}  // namespace

FwCatalog::FwCatalog() : m_hFwXmlMutex(OpenNamedMutex(L"Global\\FwXmlTULMutexInstance")) {}

FwCatalog::~FwCatalog() {
    // The worker uses this object, so it must end before the members are destroyed.
    WaitFwXmlThread();
    ClearFwCatalog();
}

void FwCatalog::StartFwXmlThread(IFwCatalogSettings& settings) {
    // The thread keeps references to this object and to settings, so both must outlive it.
    m_hFwXmlThread = Win32Thread::Start([this, &settings] { return DownloadFwXMLProc(this, &settings); });
}

void FwCatalog::WaitFwXmlThread() {
    if (!m_hFwXmlThread) return;
    m_hFwXmlThread->Join(INFINITE);
    m_hFwXmlThread.reset();
}

// The mutex is opened by name, so the lock also holds against other processes that open the same
// name.
void FwCatalog::LockFwXml() { WaitForSingleObject(m_hFwXmlMutex.get(), INFINITE); }
void FwCatalog::UnlockFwXml() { m_hFwXmlMutex->Release(); }

int FwCatalog::ParseFwXml(const std::wstring& path) {
    std::unique_ptr<OVDEVICES> record;
    // Parsing runs without the lock, which is needed just for the append; a failed parse leaves
    // the catalogue unchanged.
    int rc = FwCatalogParser::Parse(path, record);
    if (rc != 0) return rc;
    LockFwXml();
    m_FwCatalog.push_back(std::move(record));
    UnlockFwXml();
    return 0;
}

int FwCatalog::LoadFwXml() {
    const std::wstring path = FwXmlPath();
    return FileExists(path) && ParseFwXml(path) == 0 ? 1 : 0;
}

void FwCatalog::ClearFwCatalog() {
    LockFwXml();
    m_FwCatalog.clear();
    if (ovCoreFactory* factory = AppCoreFactory()) {
        const ovDeviceList& devices = factory->GetDeviceList();
        // Device positions are reset in the same locked section, so none still refers to a record
        // that was just removed.
        for (int i = 0; i < devices.GetCount(); ++i) devices.GetAt(i)->SetFwModelPos(nullptr);
    }
    UnlockFwXml();
}

int FwCatalog::Check(IFwCatalogSettings& settings) {
    // An earlier worker could otherwise add records after the clear, and its handle would be
    // replaced while it runs.
    WaitFwXmlThread();
    ClearFwCatalog();
    StartFwXmlThread(settings);
    WaitFwXmlThread();
    // The file is loaded even when the fetch failed, so an older copy still fills the catalogue,
    // but 1 needs both to succeed.
    return LoadFwXml() && m_bFetchCurrent ? 1 : 0;
}

std::wstring FwCatalog::FwXmlPath() { return CTULExecCore::GetDataFolder() + L"/firmware.xml"; }

std::wstring FwCatalog::FormatStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buf[64] = {};
    // A private C locale keeps month names in English whatever the process locale is; if it cannot
    // be made, the stamp is empty.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    size_t n = c ? strftime_l(buf, sizeof buf, "%b %d %Y %H:%M:%S", &local, c) : 0;
    if (c) freelocale(c);
    return text::FromUtf8(std::string(buf, n));
}

unsigned DownloadFwXMLProc(FwCatalog* catalog, IFwCatalogSettings* settings) {
    TulLog(2, L"start DownloadFwXMLProc thread");
    const std::wstring host = ovSiteConfig::Get().FirmwareHost();
    const std::wstring oldTag = settings->GetEtag();
    const std::wstring newTag = HttpEntity::QueryEntityTag(host, kFwXmlObject, 1, oldTag);
    const std::wstring file = FwCatalog::FwXmlPath();
    // Only a list the host confirmed or sent is stamped as updated.
    bool current = false;
    if (catalog->IsFirstFwLoad()) {
        // On the first load an unchanged tag saves the download, provided the file is still on
        // disk.
        if (!newTag.empty())
            current = FileExists(file) && oldTag == newTag ? true : Download(*settings, host, newTag, file);
        // Parsed even when the host gave no tag, so a copy from an earlier run serves offline.
        if (FileExists(file)) catalog->ParseFwXml(file);
        catalog->ClearFirstFwLoad();
    } else if (!newTag.empty()) {
        // Later runs fetch whenever a tag is returned and leave the parsing to Check.
        current = Download(*settings, host, newTag, file);
    }
    if (current) settings->SetFwInfoUpdate(FwCatalog::FormatStamp(std::time(nullptr)));
    catalog->SetFetchCurrent(current);
    TulLog(2, L"stop DownloadFwXMLProc thread");
    return 0;
}
