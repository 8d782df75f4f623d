// The general dialogs: about, notices, languages, settings, initial setup, new version. Positions and texts
// that the dialogs replace at run time are only rough here.
#include "res/DialogTemplate.h"

namespace res {
namespace {

// Without WS_CAPTION and WS_SYSMENU a notice has no title bar and no close box, so its caption is
// left empty.
constexpr DWORD kNotice = WS_POPUP | WS_VISIBLE | DS_MODALFRAME;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kLine = SS_LEFT | SS_CENTERIMAGE | WS_VISIBLE;
// BS_OWNERDRAW is a button type, not a flag, and cannot be combined with BS_DEFPUSHBUTTON. The
// item's kind alone therefore tells which button is the default.
constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
// CBS_HASSTRINGS makes the owner-drawn list keep its strings, which lets CBS_SORT order them by
// text. Because of the sorting, a string's index need not match the order of adding.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr UINT kNoId = 0xFFFF;

// Fills in what the framed dialogs share. The items are moved in, but captions and item texts stay
// bare pointers in a table that lives until the program ends, so pass string literals or texts
// that live as long.
DialogTemplate Framed(UINT id, int cx, int cy, const wchar_t* caption, std::vector<DlgItem> items) {
    return {id, cx, cy, kFramedDialog, caption, kDialogClass, L"Arial", 10, std::move(items)};
}

DialogTemplate Settings() {
    // The five groups start 44 units apart, from y 31 to 207; the one at y 163 comes late in the
    // list, after OK and Cancel. ES_NUMBER blocks typed letters but not pasted ones, so the
    // minutes still need a check where they are read.
    return Framed(1010, 485, 380, L"Settings",
                  {{4065, DlgKind::GroupBox, 14, 31, 238, 38, L"Network adapter", kGroup},
                   {4066, DlgKind::GroupBox, 14, 75, 238, 38, L"Locator LED", kGroup},
                   {4067, DlgKind::GroupBox, 14, 119, 238, 38, L"Language", kGroup},
                   {4068, DlgKind::GroupBox, 14, 207, 238, 63, L"Administrator Password", kGroup},
                   {4069, DlgKind::ComboBox, 23, 47, 220, 57, L"", kCombo},
                   {4070, DlgKind::ComboBox, 23, 135, 220, 57, L"", kCombo},
                   {4071, DlgKind::Static, 23, 91, 135, 19, L"Locator LED timer", kText},
                   {4072, DlgKind::Edit, 158, 91, 51, 11, L"", ES_NUMBER | ES_RIGHT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE},
                   {4073, DlgKind::Static, 209, 91, 34, 11, L"minutes", SS_CENTER | WS_VISIBLE},
                   {4074, DlgKind::Static, 23, 223, 220, 19, L"", kText},
                   {4075, DlgKind::PushButton, 23, 247, 51, 14, L"Clear Now", kButton},
                   {IDOK, DlgKind::DefPushButton, 137, 282, 51, 14, L"OK", kButton},
                   {IDCANCEL, DlgKind::PushButton, 194, 282, 51, 14, L"Cancel", kButton},
                   {4079, DlgKind::GroupBox, 14, 163, 238, 38, L"Update the latest firmware list", kGroup},
                   {4081, DlgKind::Static, 23, 179, 169, 19, L"", kText},
                   {4078, DlgKind::PushButton, 192, 179, 51, 14, L"Check", kButton}});
}

DialogTemplate InitialSetup() {
    // Masking out the two owner-draw bits leaves the drawing of this combo box to Windows, while
    // CBS_SORT stays. Ids 4065 and 4069 also occur in Settings: a control id need only be unique
    // within its own dialog.
    return Framed(1011, 485, 335, L"Initial Setup",
                  {{4065, DlgKind::GroupBox, 14, 92, 238, 38, L"Network Adapter", kGroup},
                   {4069, DlgKind::ComboBox, 23, 108, 194, 57, L"", kCombo & ~(CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS)},
                   {IDOK, DlgKind::DefPushButton, 200, 150, 51, 14, L"Go", kButton},
                   {4101, DlgKind::Static, 14, 34, 238, 55, L"", kText}});
}

DialogTemplate About() {
    return Framed(1012, 277, 148, L"About",
                  {{4030, DlgKind::Static, 69, 36, 200, 10, L"", kLine},
                   {4031, DlgKind::Static, 69, 46, 200, 10, L"", kLine},
                   {4032, DlgKind::Static, 69, 56, 200, 10, L"", kLine},
                   {4033, DlgKind::Static, 69, 66, 200, 10, L"", kLine},
                   {4034, DlgKind::Static, 69, 76, 200, 10, L"", kLine},
                   {4035, DlgKind::Static, 69, 86, 200, 10, L"", kText},
                   {IDOK, DlgKind::DefPushButton, 113, 128, 51, 14, L"OK", kButton}});
}

DialogTemplate ApWizardNotice() {
    return {1013, 333, 102, kNotice, L"", kDialogClass, L"Arial", 10,
            {{4086, DlgKind::Static, 0, 20, 333, 30, L"", SS_CENTER | SS_CENTERIMAGE | WS_VISIBLE},
             {4087, DlgKind::Static, 0, 51, 333, 15, L"", SS_CENTER | WS_VISIBLE},
             {IDOK, DlgKind::DefPushButton, 141, 83, 51, 14, L"OK", kButton}}};
}

DialogTemplate Languages() {
    return Framed(1014, 320, 240, L"Display language",
                  {{4089, DlgKind::PushButton, 42, 63, 121, 14, L"Import", kButton},
                   {4090, DlgKind::PushButton, 42, 82, 121, 14, L"Remove", kButton},
                   {4088, DlgKind::Static, 11, 38, 183, 20, L"Static", kText}});
}

DialogTemplate LanguageRemoval() {
    return Framed(1015, 360, 465, L"Display language",
                  {{IDOK, DlgKind::DefPushButton, 45, 218, 51, 14, L"OK", kButton},
                   {IDCANCEL, DlgKind::PushButton, 114, 218, 51, 14, L"Cancel", kButton},
                   {4098, DlgKind::Static, 14, 30, 171, 15, L"Static", kText},
                   {4099, DlgKind::ListView, 14, 51, 171, 132, L"",
                    LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | WS_BORDER | WS_TABSTOP | WS_VISIBLE}});
}

DialogTemplate ClosingNotice() {
    // There is neither a button nor a title bar here, so the code that shows this notice also has
    // to take it down. The group box from (8, 3) to (239, 39) frames the text.
    return {1020, 246, 47, kNotice, L"", kDialogClass, L"Arial", 10,
            {{4100, DlgKind::Static, 13, 14, 221, 17, L"Closing application, please wait...", SS_CENTER | SS_CENTERIMAGE | WS_VISIBLE},
             {kNoId, DlgKind::GroupBox, 8, 3, 231, 36, L"", kGroup}}};
}

// CNewVerDlg: title line, release-note link, question, OK and Cancel.
DialogTemplate NewVersion() {
    // SS_NOTIFY makes the static control report clicks to its parent as STN_CLICKED; without it
    // the link line would not react to the mouse.
    return Framed(1021, 280, 140, L"",
                  {{4102, DlgKind::Static, 63, 33, 220, 10, L"", kLine},
                   {4103, DlgKind::Static, 63, 50, 220, 10, L"", kText | SS_NOTIFY},
                   {4104, DlgKind::Static, 63, 68, 220, 10, L"", kText},
                   {IDOK, DlgKind::DefPushButton, 88, 120, 51, 14, L"OK", kButton},
                   {IDCANCEL, DlgKind::PushButton, 146, 120, 51, 14, L"Cancel", kButton}});
}

// CDownloadProDlg: "Downloading...", the progress bar and Cancel.
DialogTemplate DownloadProgress() {
    // Cancel is the only button and also the default one, so Enter means Cancel here.
    return Framed(1009, 205, 110, L"Information",
                  {{4085, DlgKind::Static, 14, 28, 171, 20, L"", kText},
                   {4084, DlgKind::Progress, 14, 48, 171, 9, L"", WS_VISIBLE},
                   {IDCANCEL, DlgKind::DefPushButton, 79, 90, 51, 14, L"Cancel", kButton}});
}

} // namespace

std::vector<DialogTemplate> GeneralDialogTemplates() {
    // FindDialogTemplate returns null for a template that is not listed here. The order is free as
    // long as the ids stay unique, since the lookup takes the first match.
    return {Settings(),  InitialSetup(),    ApWizardNotice(), About(),           Languages(),
            LanguageRemoval(), ClosingNotice(), NewVersion(), DownloadProgress()};
}

} // namespace res
