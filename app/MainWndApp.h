/*
 * Lets the main window's code work against the IMainWndApp interface without including the
 * application class, which is only declared here and defined for the .cpp file. The adapter holds
 * a single reference and forwards through it, so a new interface method needs an override here and
 * a forwarding line there.
 */
#pragma once
// The application object as the main window reaches it: every call goes to CTULExecApp.
#include "mainwnd/IMainWndApp.h"

class CTULExecApp;

class MainWndApp : public IMainWndApp {
public:
    explicit MainWndApp(CTULExecApp& app) : m_app(app) {}

    ovEnv* GetEnv() override;
    CLangHelper* GetLangHelper() override;
    ovController* GetController() override;
    ovCoreFactory* GetCoreFactory() override;
    int GetDpi() override;
    HWND GetMainWnd() override;
    void SetMainWnd(HWND wnd) override;

    int GetStarted() override;
    void SetStarted(DWORD value) override;
    DWORD GetMinLocator() override;
    void SetMinLocator(DWORD minutes) override;
    void SetAdapter(const std::wstring& description) override;
    std::wstring GetCtrlListColumns() override;
    void SetCtrlListColumns(const std::wstring& text) override;

    BOOL IsTftpPortInUse() override;
    DWORD StartTftpService() override;
    void StopTftpService() override;

    void StartFwDownload(FwTargetEntry* entry) override;
    void StopFwDownloads() override;
    void StopWorkers() override;
    void ReleaseCore() override;
    BOOL CreateCore() override;
    void StartPoller() override;

    void LockFwXml() override;
    void UnlockFwXml() override;
    FwCatalog::Records* GetFwCatalog() override;

private:
    // Not owned: the application object must outlive this adapter, and the reference cannot be
    // pointed at another one later.
    CTULExecApp& m_app;
};
