#pragma once
// The application object: single instance, start-up in its fixed order, the new-version offer,
// the main window run modally, and shut-down. What needs no window is CTULExecCore's.
#include "app/CTULExecCore.h"
#include "app/InstanceLock.h"
#include "app/MainWndApp.h"
#include "platform/mfc/CWinApp.h"

#include <functional>
#include <memory>
#include <string>

class CDialog;
class CLangHelper;
class QObject;

class CTULExecApp : public CTULExecCore, public CWinApp {
public:
    // Makes the main dialog over the application's calls. The main window's library builds on
    // this one, so the program's entry gives the maker.
    using MainDlgMaker = std::function<std::unique_ptr<CDialog>(IMainWndApp&)>;

    // newMainDlg: the dialog step 20 runs (none: start-up ends there); lockFolder: where the
    // instance lock lives, empty for the default folder.
    explicit CTULExecApp(MainDlgMaker newMainDlg = {}, std::string lockFolder = "");
    ~CTULExecApp() override;

    // Start-up; always FALSE (the main window's loop runs inside it).
    BOOL InitInstance() override;
    // Shut-down; the exit code: 0 after a close, a later start or a started installer,
    // 1 after a failed start-up.
    int ExitInstance() override;

    CLangHelper* GetLangHelper() const { return m_pLangHelper.get(); }
    int GetDpi() const { return m_nDpi; }
    // The new version's installer download dialog: 1 when it started the installer, else 0.
    int RunDownloadProDlg();
    // The command line's adapter (--adapter NAME), stored as the Adapter setting at start-up.
    void SetAdapterChoice(std::wstring description) { m_adapterChoice = std::move(description); }

protected:
    // The language table's maker (tests make it fail).
    virtual std::unique_ptr<CLangHelper> NewLangHelper();

private:
    // Steps 2 and 3: the lock and its socket stand for the window class and the window search.
    bool TakeInstance();
    bool AdapterChoiceFound() const;
    BOOL FailStartUp();
    // Step 17: true when the user took the new version and its installer has started.
    bool OfferNewVersion();
    // Step 20.
    void RunMainWindow();
    // A later start asked for the main window (on the socket's thread).
    void RaiseMainWindow();

    MainDlgMaker m_newMainDlg;
    MainWndApp m_mainWndApp{*this};
    // The UI thread's receiver of raise requests; a request still queued when it goes is dropped.
    std::unique_ptr<QObject> m_pRaiseReceiver;
    InstanceLock m_instance;
    std::unique_ptr<CLangHelper> m_pLangHelper;
    int m_nDpi = 0;
    std::wstring m_adapterChoice;
};
