#pragma once
// One firmware-image download job: fetches the image into the data folder on a thread of its
// own and reports to the main window with WM_FW_DOWNLOAD_PROGRESS (wParam the job, lParam the
// percent). Reports carry 1 to 99; the last message carries 100, or 0 with m_bFailed set, so
// that the window knows it among reports it handles after the failure. The window's handler
// of the last message joins the thread and calls Delete.
#include "app/FwTargetEntry.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/Win32Thread.h"

#include <atomic>
#include <memory>

class ovAppCore;

inline constexpr DWORD FW_STATUS_ERROR = 12098;   // HTTP status other than 200, or no usable image
inline constexpr DWORD FW_TIMEOUT_ERROR = 12099;  // the job's time limit ran out

struct FwDownloadInfo : FwTargetEntry {
    static constexpr DWORD kTimeLimitMs = 600000;

    // A job for the entry's image and devices, started at the current tick count.
    static FwDownloadInfo* Create(const FwTargetEntry& entry, ovAppCore* app);
    // Makes a job from the entry, takes its devices (busy, liveness 0, WM_SET_BUSY sent to
    // the main window), releases the entry and starts the thread.
    static void StartFor(std::unique_ptr<FwTargetEntry> entry, ovAppCore* app);
    // Starts DownloadNewlyFwProc; m_hThread is set before the thread can post anything.
    bool Start();
    // Asks the thread to stop soon; it then ends with a failure (ERROR_INTERNET_OPERATION_CANCELLED).
    void Cancel() { m_bCancel = true; }
    bool IsCancelled() const { return m_bCancel; }
    // The percent of a job's last message: 100 (the image is there) or 0 (the job failed).
    static bool IsLastMessage(LPARAM percent) { return percent == 100 || percent == 0; }
    // Frees a job whose thread has ended.
    static void Delete(FwDownloadInfo* job);
    // Cancels every job not yet deleted and waits for their threads (before the devices they
    // hold are released). Their last messages still arrive and still end with Delete.
    static void CancelAllAndWait();

    DWORD m_nStartClock = 0;
    DWORD m_nTimeLimit = kTimeLimitMs;
    // Written by the job's thread (the code first), read by the window's handler meanwhile.
    std::atomic<DWORD> m_bFailed{0};
    std::unique_ptr<Win32Thread> m_hThread;
    std::atomic<DWORD> m_dwError{0};
    ovAppCore* m_pApp = nullptr;

private:
    std::atomic<bool> m_bCancel{false};
};

// The job's thread: downloads the image and reports; returns 0.
unsigned DownloadNewlyFwProc(FwDownloadInfo* job);
