#pragma once
// Dialog templates: the layout of every dialog in dialog units, as data. Dialog units convert
// to pixels with fixed base units (those of the template font "Arial" 10 pt): x * 7 / 4, y * 16 / 8.
#include "platform/mfc/WinStyles.h"
#include "platform/win32/WinTypes.h"

#include <vector>

namespace res {

inline constexpr int kDluBaseX = 7;
inline constexpr int kDluBaseY = 16;
constexpr int DluToPixelX(int dlu) { return dlu * kDluBaseX / 4; }
constexpr int DluToPixelY(int dlu) { return dlu * kDluBaseY / 8; }

enum class DlgKind { Static, PushButton, DefPushButton, CheckBox, RadioButton, GroupBox, Edit, ComboBox, ListView, Progress, IpAddress, Custom };

struct DlgItem {
    UINT id;
    DlgKind kind;
    int x, y, cx, cy;  // dialog units
    const wchar_t* text;
    DWORD style;  // control styles (SS_, BS_, ES_, CBS_, LVS_) and WS_ flags
};

struct DialogTemplate {
    UINT id;
    int cx, cy;  // dialog units
    DWORD style;
    const wchar_t* caption;
    const wchar_t* windowClass;
    const wchar_t* fontFace;
    int fontPoints;
    std::vector<DlgItem> items;
};

// The template of a dialog id; null when there is none.
const DialogTemplate* FindDialogTemplate(UINT id);

// The templates of each part of the program, one file each.
std::vector<DialogTemplate> MessageBoxTemplates();
std::vector<DialogTemplate> GeneralDialogTemplates();
std::vector<DialogTemplate> MainWindowTemplates();
std::vector<DialogTemplate> OperationDialogTemplates();

// Styles the templates share.
inline constexpr DWORD kFramedDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
inline constexpr const wchar_t* kDialogClass = L"sINgLe_oRvExTUL";

} // namespace res
