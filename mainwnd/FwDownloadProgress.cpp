/*
 * Turns the messages of a download job into Status texts and, on the job's last one, into upgrades
 * or a failure box. A progress message returns early and leaves the job alive. A last message with
 * 100 starts the upgrades, any other last value aborts, and both paths meet at the wait for the
 * thread and the deletion. The helpers only read the job, so OnProgress alone ends it.
 */
#include "mainwnd/FwDownloadProgress.h"

#include "app/CErrorDlg.h"
#include "app/CLangHelper.h"
#include "app/CTULExecCore.h"
#include "app/CWarnDlg.h"
#include "app/FwDownloadInfo.h"
#include "core/device/ovDevice.h"
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/FwUpgradeOperation.h"
#include "platform/inet/CInternetException.h"

namespace {
// With no language helper the static TextFormat builds the text, so the number is still shown.
std::wstring Formatted(CTULExecDlg& dlg, UINT id, int value) {
    CLangHelper* lang = dlg.App().GetLangHelper();
    return lang ? lang->FormatString(id, value) : CLangHelper::TextFormat(id, value);
}
} // namespace

FwDownloadProgress::FwDownloadProgress(CTULExecDlg& dlg, FwUpgradeOperation& upgrade) : m_dlg(dlg), m_upgrade(upgrade) {}

void FwDownloadProgress::OnProgress(FwDownloadInfo* job, LPARAM percent) {
    if (!job) return;
    if (!FwDownloadInfo::IsLastMessage(percent)) {
        // A report from before a failure shows nothing: the failure's own message follows.
        if (!job->m_bFailed) ShowProgress(*job, percent);
        return;
    }
    if (percent == 100) {
        ShowProgress(*job, percent);
        // The devices stay taken: their upgrades take them again at the start.
        for (ovDevice* device : job->m_Devices) m_upgrade.Start(device, job->m_szFile, L"[OnWMUpdateNewlyFwPro]");
    } else {
        Abort(*job);
    }
    // The handle is a field of the job, so the wait must come before the job is deleted.
    CTULExecCore::WaitAndClose(job->m_hThread);
    FwDownloadInfo::Delete(job);
}

void FwDownloadProgress::ShowProgress(const FwDownloadInfo& job, LPARAM percent) {
    const std::wstring text = Formatted(m_dlg, 7243, static_cast<int>(percent));
    for (ovDevice* device : job.m_Devices) m_dlg.SetStatusText(device, text);
}

void FwDownloadProgress::Abort(const FwDownloadInfo& job) {
    for (ovDevice* device : job.m_Devices) {
        m_dlg.SetStatusText(device, m_dlg.String(7248));
        m_upgrade.Release(device);
    }
    // The box last: a close handled inside it destroys the device records.
    ShowFailure(job.m_dwError);
}

void FwDownloadProgress::ShowFailure(DWORD error) {
    // An unresolved name gets a warning box; the remaining errors differ only in their text and
    // share the error box below.
    if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) {
        CWarnDlg box(nullptr, 0);
        box.SetTitle(m_dlg.String(7108));
        box.SetMessage(m_dlg.String(7247));
        box.DoModal();
        return;
    }
    std::wstring message;
    switch (error) {
    case ERROR_INTERNET_TIMEOUT: message = m_dlg.String(7245); break;
    case FW_STATUS_ERROR: message = m_dlg.String(7249); break;
    case FW_TIMEOUT_ERROR: message = m_dlg.String(7246); break;
    default: message = Formatted(m_dlg, 7250, static_cast<int>(error)); break;
    }
    CErrorDlg box(nullptr);
    box.SetTitle(m_dlg.String(7108));
    box.SetMessage(message);
    box.DoModal();
}
