#pragma once
// The online firmware download as the main window follows it (WM_FW_DOWNLOAD_PROGRESS): the
// percentage in the Status cell of every device of the job, the upgrade of each device once
// the image is complete, or the failure's box and the release of the devices; then the job is
// deleted. Only the job's last message (100, or 0 once it failed) ends it, so reports handled
// after the failure, or inside the failure's box, touch nothing that is gone.
#include "platform/win32/WinTypes.h"

#include <string>

class CTULExecDlg;
class FwUpgradeOperation;
struct FwDownloadInfo;

class FwDownloadProgress {
public:
    FwDownloadProgress(CTULExecDlg& dlg, FwUpgradeOperation& upgrade);

    // A message of the job, while a controller exists.
    void OnProgress(FwDownloadInfo* job, LPARAM percent);

private:
    void ShowProgress(const FwDownloadInfo& job, LPARAM percent);
    // 7248 on every device, each released, then the box of the job's error.
    void Abort(const FwDownloadInfo& job);
    void ShowFailure(DWORD error);

    CTULExecDlg& m_dlg;
    FwUpgradeOperation& m_upgrade;
};
