#include "app/CTULExecApp.h"

#include "app/CDownloadProDlg.h"
#include "app/CLangHelper.h"
#include "app/CNewVerDlg.h"
#include "app/InstallerDownload.h"
#include "core/base/ovSiteConfig.h"
#include "core/runtime/ovEnv.h"
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CloseOnSignal.h"
#include "platform/win32/TextCodec.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <cstdio>
#include <filesystem>

CTULExecApp::CTULExecApp(MainDlgMaker newMainDlg, std::string lockFolder)
    : m_newMainDlg(std::move(newMainDlg)), m_instance(std::move(lockFolder)) {}

CTULExecApp::~CTULExecApp() {
    m_instance.Release();
    m_pRaiseReceiver.reset();
}

std::unique_ptr<CLangHelper> CTULExecApp::NewLangHelper() {
    return std::make_unique<CLangHelper>([this] { return GetSection(); });
}

BOOL CTULExecApp::FailStartUp() {
    m_nExitCode = 1;
    return FALSE;
}

BOOL CTULExecApp::InitInstance() {
    CWinApp::InitInstance();
    if (!TakeInstance()) return FALSE;
    // COM and GDI+ have no counterpart here.
    ReadOwnVersion();
    std::error_code ec;
    std::filesystem::create_directories(text::ToUtf8(GetDataFolder()), ec);
    if (!OpenLog()) return FailStartUp();
    // A refused site file ends the program before an adapter is opened (said on stderr and in the log).
    if (!ovSiteConfig::CheckAtStartup()) return FailStartUp();
    LoadSettings();
    const std::wstring savedAdapter = GetAdapter();
    if (!m_adapterChoice.empty()) SetAdapter(m_adapterChoice);
    if (!CreateEnv()) return FailStartUp();
    if (!AdapterChoiceFound()) {
        SetAdapter(savedAdapter);
        return FailStartUp();
    }
    m_pLangHelper = NewLangHelper();
    if (!m_pLangHelper) {
        TulLog(0, L"lang helper create failed!!");
        return FailStartUp();
    }
    if (!MakeCore()) return FailStartUp();
    SetTftpBaseDirectory();
    WireCore();
    m_pLangHelper->Select(GetSection());
    if (OfferNewVersion()) return FALSE;
    StartFwXmlThread();
    m_nDpi = AfxGetDpi();
    RunMainWindow();
    return FALSE;
}

// A chosen adapter that is not there ends the start: nothing is sent on another one.
bool CTULExecApp::AdapterChoiceFound() const {
    if (m_adapterChoice.empty()) return true;
    const ovEnv* env = GetEnv();
    std::string names;
    for (const auto& adapter : env->GetAdapterList()) {
        if (adapter->m_strDescription == m_adapterChoice) return true;
        names += " " + text::ToUtf8(adapter->m_strDescription);
    }
    TulLog(0, L"network adapter %s not found", m_adapterChoice);
    std::fprintf(stderr, "TUL: no network adapter \"%s\"; adapters:%s\n", text::ToUtf8(m_adapterChoice).c_str(),
                 names.empty() ? " none" : names.c_str());
    return false;
}

bool CTULExecApp::TakeInstance() {
    switch (m_instance.Acquire()) {
    case InstanceLock::Result::Other:
        // Another start runs: it shows its window, and this one ends without a trace.
        m_instance.SendRaise();
        return false;
    case InstanceLock::Result::Failed:
        std::fprintf(stderr, "TUL: %s\n", m_instance.Error().c_str());
        m_nExitCode = 1;
        return false;
    case InstanceLock::Result::Holder:
        break;
    }
    m_pRaiseReceiver = std::make_unique<QObject>();
    // Without the socket a later start still ends; it just cannot show this one.
    if (!m_instance.Serve([this] { RaiseMainWindow(); }))
        std::fprintf(stderr, "TUL: %s\n", m_instance.Error().c_str());
    return true;
}

void CTULExecApp::RaiseMainWindow() {
    // Queued, never waited for: the UI thread may be busy, and Release joins this thread.
    QMetaObject::invokeMethod(m_pRaiseReceiver.get(), [this] { AfxRaiseWindow(CWinApp::m_pMainWnd); },
                              Qt::QueuedConnection);
}

bool CTULExecApp::OfferNewVersion() {
    const ovSiteConfig& site = ovSiteConfig::Get();
    const ProgramVersion v = GetVersion();
    if (!InstallerDownload::IsNewVersionOffered(site.UpdateHost(), site.InstallerPublicKey(), v.major, v.minor, v.build))
        return false;
    CNewVerDlg question;
    if (question.DoModal() != IDOK) return false;
    return RunDownloadProDlg() == 1;
}

int CTULExecApp::RunDownloadProDlg() {
    const ovSiteConfig& site = ovSiteConfig::Get();
    const ProgramVersion v = GetVersion();
    CDownloadProDlg dlg({site.UpdateHost(), InstallerDownload::NextObject(v.major, v.minor, v.build),
                         GetDataFolder() + L"/setup.exe", site.InstallerPublicKey()});
    return dlg.DoModal() == IDOK ? 1 : 0;
}

void CTULExecApp::RunMainWindow() {
    if (!m_newMainDlg) return;
    std::unique_ptr<CDialog> dlg = m_newMainDlg(m_mainWndApp);
    SetMainWnd(dlg.get());
    CWinApp::m_pMainWnd = dlg.get();
    {
        // A terminal's Ctrl+C or a kill closes the window as its close box does.
        CloseOnSignal closer(dlg.get());
        dlg->DoModal();
    }
    CWinApp::m_pMainWnd = nullptr;
    SetMainWnd(nullptr);
}

int CTULExecApp::ExitInstance() {
    // The lock is held until the settings and the log are closed: a start meanwhile ends.
    m_instance.StopServing();
    m_pRaiseReceiver.reset();
    StopWorkers();
    CloseSettings();
    ReleaseCore();
    ClearFwCatalog();
    // The catalogue's mutex belongs to the catalogue: once its thread has ended nobody holds it.
    m_pLangHelper.reset();
    DeleteEnv();
    CloseLog();
    m_instance.Release();
    return CWinApp::ExitInstance();
}
