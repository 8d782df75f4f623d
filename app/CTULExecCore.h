#pragma once
// The part of the application object that needs no window: the log, the settings store, the
// program's version, the network environment and the TFTP service, the core's stop, the
// firmware catalogue, the image downloads and the poller. CTULExecApp adds the windows.
#include "app/DevicePoller.h"
#include "app/FwCatalog.h"
#include "app/FwTargetEntry.h"
#include "app/ProgramVersion.h"
#include "core/runtime/ovAppCore.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Win32Thread.h"

#include <memory>
#include <optional>
#include <string>

class IAdapterSetting;
class ovEnv;

class CTULExecCore : public ovAppCore {
public:
    CTULExecCore();
    ~CTULExecCore() override;

    // The program file's version into m_nVerMajor .. m_nVerRevision.
    void ReadOwnVersion();
    bool IsSameVersion(DWORD major, DWORD minor, DWORD build) const;
    ProgramVersion GetVersion() const { return {m_nVerMajor, m_nVerMinor, m_nVerBuild, m_nVerRevision}; }

    // The log: "<program title>.log" in the profile folder, 10 MiB before it rotates. False when
    // it cannot be made. CloseLog deletes it, after everything else that logs.
    bool OpenLog();
    void CloseLog();
    // The network environment, its adapter choice kept in the settings; false (logged) when it
    // cannot be made. DeleteEnv deletes it.
    bool CreateEnv();
    void DeleteEnv();

    // The TFTP service serves the data folder.
    void SetTftpBaseDirectory();

    // Stops the catalogue thread, the poller, the controller, every task and the engine, and
    // waits for each; the core's objects stay. A second call finds nothing to stop.
    void StopWorkers();
    // The poller (DevicePoller): started by the scan thread at the end of a scan, stopped by
    // StopWorkers.
    void StartPoller() { m_poller.Start(this); }
    void StopPoller() { m_poller.Stop(); }

    // Stops a TFTP service that runs (at most five times) and starts it afresh on the selected
    // adapter's address, registering it on its first start; the start's error code, non-zero
    // also when the service never stopped.
    DWORD StartTftpService();
    // Stops the service; logged as an error when it did not stop.
    void StopTftpService();
    BOOL IsTftpPortInUse() const;

    // The data folder (application data + "TUL") and the settings fallback file in it.
    static std::wstring GetDataFolder();
    static std::wstring GetIniPath();

    // Opens (or makes) the settings keys, falling back to "tul.ini" per section, and writes
    // the defaults. Once, after the data folder has been made.
    void LoadSettings();
    // Flushes and closes the keys that are open: GUI, Setting, then the root.
    void CloseSettings();

    std::wstring GetCtrlListColumns();
    std::wstring GetEtag();
    int GetStarted();
    std::wstring GetAdapter();
    std::wstring GetFwInfoUpdate();
    DWORD GetMinLocator();
    std::wstring GetSection();

    void SetCtrlListColumns(const std::wstring& text);
    void SetEtag(const std::wstring& text);
    void SetStarted(DWORD value);
    void SetAdapter(const std::wstring& text);
    void SetFwInfoUpdate(const std::wstring& text);
    void SetMinLocator(DWORD value);
    void SetSection(const std::wstring& text);
    void SetLanguage(const std::wstring& text);

    // Firmware catalogue (FwCatalog): the records hang off the application object and are
    // read only under LockFwXml .. UnlockFwXml.
    void StartFwXmlThread() { m_fwCatalog.StartFwXmlThread(m_fwSettings); }
    void WaitFwXmlThread() { m_fwCatalog.WaitFwXmlThread(); }
    int ParseFwXml(const std::wstring& path) { return m_fwCatalog.ParseFwXml(path); }
    int LoadFwXml() { return m_fwCatalog.LoadFwXml(); }
    void ClearFwCatalog() { m_fwCatalog.ClearFwCatalog(); }
    // The settings dialog's "Check": 1 when a fresh or the existing list parsed, else 0.
    int CheckFwCatalog() { return m_fwCatalog.Check(m_fwSettings); }
    void LockFwXml() { m_fwCatalog.LockFwXml(); }
    void UnlockFwXml() { m_fwCatalog.UnlockFwXml(); }
    DWORD IsFirstFwLoad() const { return m_fwCatalog.IsFirstFwLoad(); }
    void ClearFirstFwLoad() { m_fwCatalog.ClearFirstFwLoad(); }
    FwCatalog::Records* GetFwCatalog() { return m_fwCatalog.GetFwCatalog(); }

    // HTTP entity fetch (HttpEntity); GetEntity stores into the data folder's "firmware.xml".
    static std::wstring QueryEntityTag(const std::wstring& host, const std::wstring& path, int secure,
                                       const std::wstring& knownTag);
    static std::optional<std::wstring> GetEntity(const std::wstring& host, const std::wstring& path, int secure);

    // Firmware image download (FwDownloadInfo): the entry passes to this call.
    void StartFwDownload(FwTargetEntry* entry);
    // Waits without limit for the thread and closes it.
    static void WaitAndClose(std::unique_ptr<Win32Thread>& thread);
    // Ends every running image download early and waits for its thread, so that the devices
    // the jobs hold can be released; each job's last message still comes and still ends
    // with FwDownloadInfo::Delete.
    static void StopFwDownloads();

protected:
    // The environment's maker, a new object or null (tests give a scripted one, or none).
    virtual ovEnv* NewEnv();

private:
    // The catalogue thread's view of the settings store.
    struct FwSettings : IFwCatalogSettings {
        explicit FwSettings(CTULExecCore& owner) : app(owner) {}
        std::wstring GetEtag() override { return app.GetEtag(); }
        void SetEtag(const std::wstring& tag) override { app.SetEtag(tag); }
        void SetFwInfoUpdate(const std::wstring& stamp) override { app.SetFwInfoUpdate(stamp); }
        CTULExecCore& app;
    };

    std::wstring ReadText(HKEY key, const wchar_t* section, const wchar_t* name);
    void WriteText(HKEY key, const wchar_t* section, const wchar_t* name, const std::wstring& text);
    void WriteNumber(HKEY key, const wchar_t* section, const wchar_t* name, DWORD value);
    std::wstring VersionText() const;
    void RecordVersion();
    void WriteSettingDefaults();

    HKEY m_hKeyRoot = nullptr;
    HKEY m_hKeyGUI = nullptr;
    HKEY m_hKeySetting = nullptr;
    DWORD m_nVerMajor = 0;
    DWORD m_nVerMinor = 0;
    DWORD m_nVerBuild = 0;
    DWORD m_nVerRevision = 0;
    FwSettings m_fwSettings{*this};
    FwCatalog m_fwCatalog;
    // The environment's view of the settings store.
    std::unique_ptr<IAdapterSetting> m_pAdapterSetting;
    std::unique_ptr<ovLogger> m_pLogger;
    std::unique_ptr<ovEnv> m_pEnv;
    DevicePoller m_poller;
};
