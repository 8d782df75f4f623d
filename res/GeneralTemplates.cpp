// The general dialogs: about, notices, languages, settings, initial setup, new version.
#include "res/DialogTemplate.h"

namespace res {
namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;

// CNewVerDlg: title line, release-note link, question, OK and Cancel (placed at run time).
DialogTemplate NewVersionTemplate() {
    DialogTemplate t{1021, 280, 140, kFramedDialog, L"", kDialogClass, L"Arial", 10, {}};
    t.items.push_back({4102, DlgKind::Static, 63, 33, 220, 10, L"", kText});
    t.items.push_back({4103, DlgKind::Static, 63, 50, 220, 10, L"", kText | SS_NOTIFY});
    t.items.push_back({4104, DlgKind::Static, 63, 68, 220, 10, L"", kText});
    t.items.push_back({IDOK, DlgKind::DefPushButton, 88, 120, 51, 14, L"OK", kButton});
    t.items.push_back({IDCANCEL, DlgKind::PushButton, 146, 120, 51, 14, L"Cancel", kButton});
    return t;
}

// CDownloadProDlg: "Downloading...", the progress bar and Cancel (placed at run time).
DialogTemplate DownloadProgressTemplate() {
    DialogTemplate t{1009, 205, 110, kFramedDialog, L"", kDialogClass, L"Arial", 10, {}};
    t.items.push_back({4085, DlgKind::Static, 14, 28, 171, 20, L"", kText});
    t.items.push_back({4084, DlgKind::Progress, 14, 48, 171, 9, L"", WS_VISIBLE});
    t.items.push_back({IDCANCEL, DlgKind::DefPushButton, 79, 90, 51, 14, L"Cancel", kButton});
    return t;
}

} // namespace

std::vector<DialogTemplate> GeneralDialogTemplates() {
    return {
        NewVersionTemplate(),
        DownloadProgressTemplate(),
    };
}

} // namespace res
