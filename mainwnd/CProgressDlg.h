#pragma once
// A discovery scan: a modal dialog whose bar follows the target that its thread, BroadcastProc,
// raises with each discovery request it queues (one every 5000 ms). The dialog closes when the
// bar reaches 100 or on Cancel; its destruction stops the thread, whose last acts re-enable
// Rescan and start the poller.
#include "mainwnd/IMainWndApp.h"
#include "app/ovFramedDlg.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/widgetkit/CxSkinButtonII.h"
#include "platform/widgetkit/ovStatic.h"
#include "platform/win32/Win32Thread.h"

#include <atomic>
#include <memory>

inline constexpr UINT_PTR TIMER_SCAN_PROGRESS = 2000;

// The framed look and the fixed 365 x 231 window are the progress dialogs' shared frame.
class CProgressDlg : public ovFramedDlg {
public:
    explicit CProgressDlg(IMainWndApp& app, CWnd* parent = nullptr);
    ~CProgressDlg() override;

    void StartBroadcast();
    void StopBroadcast();
    // Ends the scan at once (the window is closing): the thread is stopped, the dialog cancelled.
    void EndScan();
    DWORD GetTargetPercent() const { return m_nTargetPercent.load(); }
    CProgressCtrl& ProgressBar() { return m_progress; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    CSize WindowSize() const override { return {365, 231}; }
    void OnShowWindow(BOOL show, UINT status);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    friend unsigned BroadcastProc(CProgressDlg* dlg);

    IMainWndApp& m_app;
    ovStatic m_stStatus;
    CProgressCtrl m_progress;
    CxSkinButtonII m_btnCancel;
    std::atomic<DWORD> m_nTargetPercent{0};
    std::unique_ptr<Win32Thread> m_hThread;
    DWORD m_nThreadId = 0;
};

// The scan thread: queues up to five discovery requests 5000 ms apart while the dialog runs,
// then re-enables Rescan and starts the poller. Returns 0.
unsigned BroadcastProc(CProgressDlg* dlg);
