#pragma once
// The new version of the program: the start-up check on the update host, and the download of
// its installer on a thread of its own. The installer is started only when its Ed25519
// signature ("next.sig" beside it) checks out against the site's public key.
//
// The thread reports to its window: WM_INSTALLER_PROGRESS with the percent, at most 99 while
// the bytes arrive and 100 once the checked installer has been started; WM_INSTALLER_FAILED
// when the window should show the error box (refused request, failed check or start).
#include "platform/win32/MessageWindow.h"
#include "platform/win32/Win32Thread.h"

#include <atomic>
#include <memory>
#include <string>

inline constexpr UINT WM_INSTALLER_FAILED = 0x721;

class InstallerDownload {
public:
    struct Source {
        std::wstring host;           // the update host, plain HTTP on port 80
        std::wstring object;         // "tul/<version>/next"; its signature is object + ".sig"
        std::wstring installerPath;  // where the installer is written
        std::wstring publicKey;      // [Update] InstallerPublicKey
    };

    // "tul/%d.%d.%d/next" and "tul/%d.%d.%d/releasenote.pdf" for a version.
    static std::wstring NextObject(DWORD major, DWORD minor, DWORD build);
    static std::wstring ReleaseNoteObject(DWORD major, DWORD minor, DWORD build);
    // The release note's address on the update host.
    static std::wstring ReleaseNoteUrl(const std::wstring& host, DWORD major, DWORD minor, DWORD build);
    // The start-up check: true when the update host offers a newer version (a HEAD of the
    // "next" object answered with an entity tag). Without a public key nothing is asked.
    static bool IsNewVersionOffered(const std::wstring& host, const std::wstring& publicKey, DWORD major,
                                    DWORD minor, DWORD build);

    InstallerDownload(Source source, MessageWindow* wnd);
    // Cancels and waits for a thread that still runs.
    ~InstallerDownload();
    InstallerDownload(const InstallerDownload&) = delete;
    InstallerDownload& operator=(const InstallerDownload&) = delete;

    // Starts the thread, once; false when it could not be made.
    bool Start();
    // The thread stops before its next read and starts nothing from then on.
    void Cancel() { m_bCancel = true; }
    // Waits without limit for the thread to end.
    void Join();
    // True once the checked installer has been started.
    bool Started() const { return m_bStarted; }

    // The thread's body; returns 0.
    unsigned Run();

private:
    void Post(UINT msg, LPARAM lParam) const { PostMessage(m_pWnd, msg, 0, lParam); }
    void Refuse(const std::wstring& why) const;
    bool CheckAndStart(int fd);

    Source m_source;
    MessageWindow* m_pWnd;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bStarted{false};
    std::unique_ptr<Win32Thread> m_thread;
    bool m_bLaunched = false;
};

// The download thread of the new version's installer.
inline unsigned DownloadNewVerProc(InstallerDownload* download) { return download->Run(); }
