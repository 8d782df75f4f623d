#pragma once
// The firmware catalogue of the application: the parsed records, guarded by the named mutex
// "Global\FwXmlTULMutexInstance", and the thread that revalidates "firmware.xml".
#include "app/IFwCatalogSettings.h"
#include "app/OVDEVICES.h"
#include "platform/win32/Win32Mutex.h"
#include "platform/win32/Win32Thread.h"

#include <atomic>
#include <list>
#include <memory>
#include <string>

class FwCatalog {
public:
    using Records = std::list<std::unique_ptr<OVDEVICES>>;

    FwCatalog();
    ~FwCatalog();
    FwCatalog(const FwCatalog&) = delete;
    FwCatalog& operator=(const FwCatalog&) = delete;

    // Starts DownloadFwXMLProc; callers wait for an earlier thread first.
    void StartFwXmlThread(IFwCatalogSettings& settings);
    // Waits for a started thread without limit and forgets it.
    void WaitFwXmlThread();
    // 0 when the file parsed into a new record, appended under the lock; otherwise non-zero.
    int ParseFwXml(const std::wstring& path);
    // 1 when the data folder's "firmware.xml" exists and parses, else 0.
    int LoadFwXml();
    // Under the lock: deletes every record and, when the core factory exists, forgets the
    // cached model position of every device in its list.
    void ClearFwCatalog();
    // The settings dialog's "Check": wait, clear, fetch again, wait; 1 when the host sent the
    // list and it parsed (LoadFwXml), else 0 (an older file is still loaded).
    int Check(IFwCatalogSettings& settings);

    void LockFwXml();
    void UnlockFwXml();
    DWORD IsFirstFwLoad() const { return m_bFirstFwLoad; }
    void ClearFirstFwLoad() { m_bFirstFwLoad = 0; }
    // Whether the last fetch left the list the host holds (sent, or confirmed unchanged).
    void SetFetchCurrent(bool current) { m_bFetchCurrent = current; }
    // Read only while the lock is held.
    Records* GetFwCatalog() { return &m_FwCatalog; }

    static std::wstring FwXmlPath();
    // "%b %d %Y %H:%M:%S" of the local time, in the C locale.
    static std::wstring FormatStamp(std::time_t when);

private:
    Records m_FwCatalog;
    std::shared_ptr<Win32Mutex> m_hFwXmlMutex;
    std::unique_ptr<Win32Thread> m_hFwXmlThread;
    std::atomic<DWORD> m_bFirstFwLoad{1};
    std::atomic<bool> m_bFetchCurrent{false};
};

// The catalogue thread: revalidates "firmware.xml" with the firmware-list host and stamps a
// fetch the host answered; on the first run it also parses the file. Returns 0.
unsigned DownloadFwXMLProc(FwCatalog* catalog, IFwCatalogSettings* settings);
