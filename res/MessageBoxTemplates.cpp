// The message boxes.
#include "res/DialogTemplate.h"

namespace res {
namespace {

// SS_LEFTNOWORDWRAP cuts a long title off at the edge instead of wrapping it into a second line
// that the 10-unit height could not show.
constexpr DWORD kTitleLine = SS_LEFT | SS_CENTERIMAGE | SS_LEFTNOWORDWRAP | WS_VISIBLE;
constexpr DWORD kMessage = SS_LEFT | WS_VISIBLE;
constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;

// A message box: title line, message, OK (and Cancel).
DialogTemplate MessageBoxTemplate(UINT id, int cx, int cy, UINT titleId, UINT messageId, bool withCancel) {
    DialogTemplate t{id, cx, cy, kFramedDialog, L"", kDialogClass, L"Arial", 10, {}};
    // Starting at 63 with a width of cx - 70 leaves a right margin of 7: for cx 205 the text runs
    // from 63 to 198.
    t.items.push_back({titleId, DlgKind::Static, 63, 33, cx - 70, 10, L"", kTitleLine});
    t.items.push_back({messageId, DlgKind::Static, 63, 50, cx - 70, 40, L"", kMessage});
    if (withCancel) {
        // The pair straddles the middle: for cx 205, OK covers 48 to 99 and Cancel 105 to 156.
        t.items.push_back({IDOK, DlgKind::DefPushButton, cx / 2 - 54, cy - 20, 51, 14, L"OK", kButton});
        t.items.push_back({IDCANCEL, DlgKind::PushButton, cx / 2 + 3, cy - 20, 51, 14, L"Cancel", kButton});
    } else {
        t.items.push_back({IDOK, DlgKind::DefPushButton, cx / 2 - 26, cy - 20, 51, 14, L"OK", kButton});
    }
    return t;
}

} // namespace

std::vector<DialogTemplate> MessageBoxTemplates() {
    return {
        MessageBoxTemplate(1016, 205, 118, 4091, 4092, false),  // CSuccessDlg
        MessageBoxTemplate(1017, 205, 128, 4093, 4094, false),  // CWarnDlg
        MessageBoxTemplate(1018, 205, 128, 4093, 4094, true),   // CWarnIIDlg
        MessageBoxTemplate(1019, 246, 128, 4095, 4096, false),  // CErrorDlg
    };
}

} // namespace res
