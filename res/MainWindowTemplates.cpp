// The main window and its scan dialog.
#include "res/DialogTemplate.h"

namespace res {
namespace {

constexpr DWORD kEsWantReturn = 0x1000;
constexpr DWORD kPbsSmooth = 0x0001;
constexpr DWORD kToolButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;

// The main window: sixteen tool buttons, the quick search, the status line and the device list.
// Their places here are nominal; the window lays them out in pixels.
DialogTemplate MainWindow() {
    DialogTemplate t{1001, 640, 400,
                     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                         DS_MODALFRAME,
                     L"TUL", kDialogClass, L"Arial", 10, {}};
    const UINT tools[] = {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4011, 4012, 4010, 4013};
    int x = 90;
    for (UINT id : tools) {
        t.items.push_back({id, DlgKind::PushButton, x, 35, 40, 30, L"", kToolButton});
        x += 40;
    }
    t.items.push_back({4028, DlgKind::PushButton, 596, 6, 17, 15, L"", kToolButton});
    t.items.push_back({4107, DlgKind::PushButton, 571, 6, 17, 15, L"", kToolButton});
    t.items.push_back({4029, DlgKind::PushButton, 531, 6, 23, 15, L"", kToolButton});
    t.items.push_back({4025, DlgKind::Static, 460, 384, 160, 10, L"", SS_LEFT | WS_VISIBLE});
    t.items.push_back({4026, DlgKind::Edit, 382, 6, 148, 15, L"",
                       ES_LEFT | ES_MULTILINE | ES_AUTOHSCROLL | kEsWantReturn | WS_TABSTOP | WS_VISIBLE});
    t.items.push_back({4027, DlgKind::ListView, 96, 70, 516, 261, L"",
                       LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | WS_BORDER | WS_TABSTOP | WS_VISIBLE});
    return t;
}

// The scan dialog: a bar, a line of text and Cancel.
DialogTemplate ScanProgress() {
    DialogTemplate t{1008, 365, 215, WS_POPUP | WS_CAPTION | WS_SYSMENU, L"Discovery", kDialogClass, L"Arial", 10, {}};
    t.items.push_back({4082, DlgKind::Progress, 14, 48, 171, 9, L"", kPbsSmooth | WS_VISIBLE});
    t.items.push_back({IDCANCEL, DlgKind::PushButton, 78, 90, 51, 14, L"Cancel", kToolButton});
    t.items.push_back({4083, DlgKind::Static, 14, 28, 171, 20, L"Scanning...", SS_CENTER | WS_VISIBLE});
    return t;
}

} // namespace

std::vector<DialogTemplate> MainWindowTemplates() {
    return {MainWindow(), ScanProgress()};
}

} // namespace res
