#pragma once
// The application class base: Run creates the Qt application (fonts aliased, input routed
// through PreTranslateMessage), calls InitInstance, runs the event loop when it returned TRUE,
// and ends with ExitInstance, whose result is the exit code.
#include "platform/mfc/CWnd.h"

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_nExitCode; }
    int Run(int argc, char** argv);
    // The application-wide wait cursor (AfxDoWaitCursor).
    virtual void DoWaitCursor(int code);
    void BeginWaitCursor() { DoWaitCursor(1); }
    void EndWaitCursor() { DoWaitCursor(-1); }
    void RestoreWaitCursor() { DoWaitCursor(0); }

    CWnd* m_pMainWnd = nullptr;
    const wchar_t* m_pszAppName;

protected:
    int m_nExitCode = 0;

private:
    int m_argc = 0;
    std::vector<char*> m_argv;
};

// The application object, or null.
CWinApp* AfxGetApp();
