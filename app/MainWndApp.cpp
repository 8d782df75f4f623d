/*
 * Passes each call of the main window's application interface on to the CTULExecApp given at
 * construction. No state is kept and no order of calls is checked here, so locking, start and stop
 * order and failure handling rest with the caller and CTULExecApp. Results go back as they come,
 * except that CreateCore's is turned into TRUE or FALSE.
 */
#include "app/MainWndApp.h"

#include "app/CTULExecApp.h"

ovEnv* MainWndApp::GetEnv() { return m_app.GetEnv(); }
CLangHelper* MainWndApp::GetLangHelper() { return m_app.GetLangHelper(); }
ovController* MainWndApp::GetController() { return m_app.GetController(); }
ovCoreFactory* MainWndApp::GetCoreFactory() { return m_app.GetCoreFactory(); }
int MainWndApp::GetDpi() { return m_app.GetDpi(); }
HWND MainWndApp::GetMainWnd() { return m_app.GetMainWnd(); }
void MainWndApp::SetMainWnd(HWND wnd) { m_app.SetMainWnd(wnd); }

int MainWndApp::GetStarted() { return m_app.GetStarted(); }
void MainWndApp::SetStarted(DWORD value) { m_app.SetStarted(value); }
DWORD MainWndApp::GetMinLocator() { return m_app.GetMinLocator(); }
void MainWndApp::SetMinLocator(DWORD minutes) { m_app.SetMinLocator(minutes); }
void MainWndApp::SetAdapter(const std::wstring& description) { m_app.SetAdapter(description); }
std::wstring MainWndApp::GetCtrlListColumns() { return m_app.GetCtrlListColumns(); }
void MainWndApp::SetCtrlListColumns(const std::wstring& text) { m_app.SetCtrlListColumns(text); }

BOOL MainWndApp::IsTftpPortInUse() { return m_app.IsTftpPortInUse(); }
DWORD MainWndApp::StartTftpService() { return m_app.StartTftpService(); }
void MainWndApp::StopTftpService() { m_app.StopTftpService(); }

void MainWndApp::StartFwDownload(FwTargetEntry* entry) { m_app.StartFwDownload(entry); }
// Called through the class, not m_app: it is a static function, so it is not tied to the object
// this adapter holds.
void MainWndApp::StopFwDownloads() { CTULExecApp::StopFwDownloads(); }
void MainWndApp::StopWorkers() { m_app.StopWorkers(); }
void MainWndApp::ReleaseCore() { m_app.ReleaseCore(); }
BOOL MainWndApp::CreateCore() { return m_app.CreateCore() ? TRUE : FALSE; }
void MainWndApp::StartPoller() { m_app.StartPoller(); }

void MainWndApp::LockFwXml() { m_app.LockFwXml(); }
void MainWndApp::UnlockFwXml() { m_app.UnlockFwXml(); }
// No lock is taken here; a caller that needs the catalogue to hold still pairs LockFwXml with
// UnlockFwXml around its whole use of the pointer.
FwCatalog::Records* MainWndApp::GetFwCatalog() { return m_app.GetFwCatalog(); }
