#pragma once
// The application around the main window in the end-to-end run: the settings store, the core
// made and wired as at start-up, the TFTP service, and a poller that queries the listed devices
// every 5000 ms of the tick clock and greys and releases them as the program's poller does.
#include "app/CLangHelper.h"
#include "app/CTULExecApp.h"
#include "mainwnd/IMainWndApp.h"
#include "platform/win32/Win32Thread.h"

#include <memory>

class E2eApp : public CTULExecApp, public IMainWndApp {
public:
    E2eApp(ovEnv* env);
    ~E2eApp() override;

    ovEnv* GetEnv() override { return CTULExecApp::GetEnv(); }
    CLangHelper* GetLangHelper() override { return &m_lang; }
    ovController* GetController() override { return CTULExecApp::GetController(); }
    ovCoreFactory* GetCoreFactory() override { return CTULExecApp::GetCoreFactory(); }
    int GetDpi() override { return 96; }
    HWND GetMainWnd() override { return CTULExecApp::GetMainWnd(); }
    void SetMainWnd(HWND wnd) override { CTULExecApp::SetMainWnd(wnd); }
    int GetStarted() override { return CTULExecApp::GetStarted(); }
    void SetStarted(DWORD value) override { CTULExecApp::SetStarted(value); }
    DWORD GetMinLocator() override { return CTULExecApp::GetMinLocator(); }
    void SetMinLocator(DWORD minutes) override { CTULExecApp::SetMinLocator(minutes); }
    void SetAdapter(const std::wstring& description) override { CTULExecApp::SetAdapter(description); }
    std::wstring GetCtrlListColumns() override { return CTULExecApp::GetCtrlListColumns(); }
    void SetCtrlListColumns(const std::wstring& text) override { CTULExecApp::SetCtrlListColumns(text); }
    BOOL IsTftpPortInUse() override;
    DWORD StartTftpService() override;
    void StopTftpService() override;
    void StartFwDownload(FwTargetEntry* entry) override { CTULExecApp::StartFwDownload(entry); }
    void StopFwDownloads() override { CTULExecApp::StopFwDownloads(); }
    void StopWorkers() override;
    void ReleaseCore() override { CTULExecApp::ReleaseCore(); }
    BOOL CreateCore() override { return CTULExecApp::CreateCore() ? TRUE : FALSE; }
    void StartPoller() override;
    void LockFwXml() override { CTULExecApp::LockFwXml(); }
    void UnlockFwXml() override { CTULExecApp::UnlockFwXml(); }
    FwCatalog::Records* GetFwCatalog() override { return CTULExecApp::GetFwCatalog(); }

private:
    void StopPoller();

    CLangHelper m_lang;
    std::unique_ptr<Win32Thread> m_poller;
};
