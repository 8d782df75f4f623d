#pragma once
// What the main window asks of the application object: the shared objects, the settings it
// reads and writes, the TFTP service, the background work and the core it stops and rebuilds,
// and the firmware catalogue. The application implements it; window tests script it.
#include "app/FwCatalog.h"
#include "platform/win32/MessageWindow.h"
#include "platform/win32/WinTypes.h"

#include <string>

class CLangHelper;
struct FwTargetEntry;
class ovController;
class ovCoreFactory;
class ovEnv;

class IMainWndApp {
public:
    virtual ~IMainWndApp() = default;

    // The shared objects; the core's are null between a release and the next creation.
    virtual ovEnv* GetEnv() = 0;
    virtual CLangHelper* GetLangHelper() = 0;
    virtual ovController* GetController() = 0;
    virtual ovCoreFactory* GetCoreFactory() = 0;
    // The vertical DPI of the screen, read once at start.
    virtual int GetDpi() = 0;
    // The window every thread posts to (null: none).
    virtual HWND GetMainWnd() = 0;
    virtual void SetMainWnd(HWND wnd) = 0;

    // Settings.
    virtual int GetStarted() = 0;
    virtual void SetStarted(DWORD value) = 0;
    virtual DWORD GetMinLocator() = 0;
    virtual void SetMinLocator(DWORD minutes) = 0;
    virtual void SetAdapter(const std::wstring& description) = 0;
    virtual std::wstring GetCtrlListColumns() = 0;
    virtual void SetCtrlListColumns(const std::wstring& text) = 0;

    // The TFTP service: UDP port 69 taken when the program started; (re)start, 0 on success; stop.
    virtual BOOL IsTftpPortInUse() = 0;
    virtual DWORD StartTftpService() = 0;
    virtual void StopTftpService() = 0;

    // The online image download of a firmware upgrade: the job takes the entry (and frees it),
    // takes its devices and reports with WM_FW_DOWNLOAD_PROGRESS.
    virtual void StartFwDownload(FwTargetEntry* entry) = 0;

    // Background work and the core. StopFwDownloads ends the running image downloads (their
    // last messages still come); StopWorkers stops and joins the catalogue thread, the poller,
    // the controller, every task and the engine; CreateCore is non-zero once all three core
    // objects exist again.
    virtual void StopFwDownloads() = 0;
    virtual void StopWorkers() = 0;
    virtual void ReleaseCore() = 0;
    virtual BOOL CreateCore() = 0;
    virtual void StartPoller() = 0;

    // The firmware catalogue, read only between LockFwXml and UnlockFwXml.
    virtual void LockFwXml() = 0;
    virtual void UnlockFwXml() = 0;
    virtual FwCatalog::Records* GetFwCatalog() = 0;
};
