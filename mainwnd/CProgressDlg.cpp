/*
 * Runs a timed discovery scan behind a modal progress bar. The worker thread queues the requests
 * and raises an atomic target, and the dialog's timer moves the bar towards it, so the thread
 * never touches a control. Finishing or cancelling just ends the dialog; StopBroadcast, called by
 * the destructor at the latest, ends the thread and waits for it.
 */
#include "mainwnd/CProgressDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "app/ovDlgFrame.h"
#include "core/base/TulLog.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/ThreadMessageQueue.h"
#include "platform/win32/TickClock.h"

#include <chrono>
#include <thread>

namespace {

// The target starts at 20 and gains 20 per request: 40 after 5 s, 60, 80, then 100 with the fourth
// request at about 20 s. The fifth is queued only if the dialog still exists 5 s later.
constexpr DWORD kCyclePeriod = 5000;
constexpr DWORD kCycles = 5;
constexpr DWORD kStep = 20;

std::wstring Text(IMainWndApp& app, UINT id) {
    CLangHelper* lang = app.GetLangHelper();
    return lang ? lang->GetString(id) : CLangHelper::Text(id);
}

} // namespace

BEGIN_MESSAGE_MAP(CProgressDlg, ovFramedDlg)
    ON_WM_SHOWWINDOW()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDCANCEL, &CProgressDlg::OnCancel)
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(IMainWndApp& app, CWnd*) : ovFramedDlg(1008, dlgframe::Variant::Framed), m_app(app) {}

// The thread works through a raw pointer to this dialog, so it has to be joined before the members
// are destroyed.
CProgressDlg::~CProgressDlg() { StopBroadcast(); }

void CProgressDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4083, m_stStatus);
    DDX_Control(dx, 4082, m_progress);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CProgressDlg::OnInitDialog() {
    InitFramedDialog();
    CRect client;
    GetClientRect(&client);
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetWindowText(Text(m_app, 7015));
    m_stStatus.MoveWindow(25, 56, 300, 40, TRUE);
    m_stStatus.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    m_stStatus.SetWindowText(Text(m_app, 7042));
    m_progress.MoveWindow(CRect(25, 96, 325, 114), TRUE);
    m_progress.SetFont(m_pFont, TRUE);
    m_progress.SetRange(0, 100);
    m_progress.SetBarColor(0xFFB200);
    const int left = (client.Width() - 90) / 2, bottom = client.Height() - 13;
    dlgframe::SkinButton(m_btnCancel, CRect(left, bottom - 27, left + 90, bottom), Text(m_app, 7030));
    StartBroadcast();
    UpdateData(FALSE);
    return TRUE;
}

void CProgressDlg::OnShowWindow(BOOL show, UINT status) {
    ovFramedDlg::OnShowWindow(show, status);
    SetTimer(TIMER_SCAN_PROGRESS, 50);
}

// The bar gains at most one point per 50 ms tick, so a 20-point rise of the target takes about a
// second to show. The dialog ends with OK when the bar itself, not the target, stands at 100.
void CProgressDlg::OnTimer(UINT_PTR id) {
    if (id == TIMER_SCAN_PROGRESS) {
        const int position = m_progress.GetPos();
        if (m_nTargetPercent.load() > static_cast<DWORD>(position)) m_progress.SetPos(position + 1);
        if (m_progress.GetPos() == 100) {
            KillTimer(TIMER_SCAN_PROGRESS);
            CDialog::OnOK();
        }
    }
    ovFramedDlg::OnTimer(id);
}

void CProgressDlg::OnCancel() {
    KillTimer(TIMER_SCAN_PROGRESS);
    CDialog::OnCancel();
}

// The join comes first: when this returns the thread queues nothing more, and the caller can go on
// to stop the core.
void CProgressDlg::EndScan() {
    StopBroadcast();
    OnCancel();
}

void CProgressDlg::StartBroadcast() {
    m_hThread = Win32Thread::Start([this] { return BroadcastProc(this); });
    m_nThreadId = m_hThread ? m_hThread->Id() : 0;
}

// The message is posted before the join, otherwise the join would last for the rest of the scan.
// Resetting the pointer makes a second call, such as the destructor's after EndScan, do nothing.
void CProgressDlg::StopBroadcast() {
    if (!m_hThread) return;
    PostThreadMessage(m_nThreadId, WM_STOP_BROADCAST, 0, 0);
    m_hThread->Join(INFINITE);
    m_hThread.reset();
}

unsigned BroadcastProc(CProgressDlg* dlg) {
    TulLog(2, L"start BroadcastProc thread");
    IMainWndApp& app = dlg->m_app;
    ovController* controller = app.GetController();
    PostMessage(app.GetMainWnd(), WM_DISABLE_RESCAN, 0, 0);
    DWORD cycles = kCycles;
    dlg->m_nTargetPercent += kStep;
    DWORD mark = GetTickCount();
    while (cycles > 0) {
        MSG msg;
        if (PeekThreadMessage(&msg) && msg.message == WM_STOP_BROADCAST) break;
        // A real pause: the stop message is looked at about every millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const DWORD now = GetTickCount();
        if (now - mark < kCyclePeriod) continue;
        auto* blk = new CMSGCmdBlk;
        blk->m_nCmdBlk = CMD_DISCOVERY;
        blk->m_nCmdIndex = REQ_DISCOVERY;
        blk->m_uState = 1;
        blk->m_uMsgId = WM_POLLER;
        // A queued block belongs to the controller; a refused one is still ours to delete. The
        // cycle counts either way, so the bar reaches its end even when requests are refused.
        if (!controller || !controller->InsertReq(blk)) {
            TulLog(0, L"[BroadcastProc] pBlk InsertReq failed");
            delete blk;
        }
        --cycles;
        dlg->m_nTargetPercent += kStep;
        mark = now;
    }
    // A stopped scan leaves the loop by break and passes here too, so Rescan is enabled again and
    // the poller started after a cancel as well.
    PostMessage(app.GetMainWnd(), WM_ENABLE_RESCAN, 0, 0);
    app.StartPoller();
    TulLog(2, L"stop BroadcastProc thread");
    return 0;
}
