// The device operation dialogs. Positions are given in pixels and kept in dialog units; the
// dialogs lay their controls out again when they open.
#include "res/DialogTemplate.h"

namespace res {
namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
// Unlike kText, a label does not wrap; text wider than its rectangle is cut off.
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | WS_VISIBLE;
constexpr DWORD kPassword = ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// There is no CBS_SORT here, so entries stay in the order in which they are added.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kAddress = WS_TABSTOP | WS_VISIBLE;
// WS_GROUP is left out because only the first radio button of a set may carry it; on every button
// it would split the set, and choosing one would no longer clear the others.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kList = LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE;

// The inverse of DluToPixelX, rounded down, so a round trip can lose up to two pixels: 90 pixels
// become 51 units, which convert back to 89.
constexpr int DluX(int px) { return px * 4 / kDluBaseX; }
// Halves the pixels, so an odd value loses one: 27 becomes 13 units, or 26 pixels.
constexpr int DluY(int px) { return px * 8 / kDluBaseY; }

// An item at the pixel rectangle (left, top, right, bottom).
DlgItem At(UINT id, DlgKind kind, int l, int t, int r, int b, const wchar_t* text, DWORD style) {
    // The size is converted from the pixel difference, not from two converted edges, so controls
    // of equal pixel size stay equal wherever they stand. A label from x 25 to 125 gets x 14 and
    // width 57.
    return {id, kind, DluX(l), DluY(t), DluX(r - l), DluY(b - t), text, style};
}

// A dialog of the outer size w x h pixels with its button row, from the right: Cancel, then the
// buttons named; OK is the default one and wideLast makes the last one "Apply & Save".
DialogTemplate Operation(UINT id, int w, int h, const wchar_t* caption, std::vector<DlgItem> items,
                         std::vector<std::pair<UINT, const wchar_t*>> buttons, bool wideLast = false) {
    DialogTemplate t{id, DluX(w), DluY(h), kFramedDialog, caption, kDialogClass, L"Arial", 10, std::move(items)};
    // The running right edge of the next button, in pixels, starting 25 inside the outer width.
    int right = w - 25;
    const int top = h - 40 - 30;  // the client area is a caption shorter than the window
    // Cancel is added for every dialog, so callers must not name it in buttons; with an empty list
    // it is the only one. Items passed in should end above top, which is h - 70, to stay clear of
    // the row.
    t.items.push_back(At(IDCANCEL, DlgKind::PushButton, right - 90, top, right, top + 27, L"Cancel", kButton));
    right -= 100;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // The row grows leftwards, so the last button named is the leftmost. For w 485 with two
        // buttons and wideLast, Cancel covers 370 to 460, the first 270 to 360 and the wide one
        // 144 to 260.
        const int width = wideLast && i + 1 == buttons.size() ? 116 : 90;
        // The style is kButton for the whole row, so only the kind marks the default button, and
        // only for IDOK.
        const DlgKind kind = buttons[i].first == IDOK ? DlgKind::DefPushButton : DlgKind::PushButton;
        t.items.push_back(At(buttons[i].first, kind, right - width, top, right, top + 27, buttons[i].second, kButton));
        right -= width + 10;
    }
    return t;
}

DialogTemplate FwUpgrade() {
    // The combo boxes are 120 pixels high because Windows counts the dropped-down list in the
    // height; closed, they do not cover the row below. WS_GROUP on 4019 opens the radio set that
    // 4020 joins, so the two exclude each other.
    return Operation(1002, 680, 556, L"Firmware Upgrade",
                     {At(4014, DlgKind::Static, 25, 68, 125, 92, L"Device model :", kLabel),
                      At(4016, DlgKind::Edit, 260, 68, 520, 92, L"", kEdit | ES_READONLY),
                      At(4015, DlgKind::Static, 25, 102, 125, 126, L"Firmware :", kLabel),
                      At(4019, DlgKind::RadioButton, 105, 102, 225, 126, L"Online upgrade :", kRadio | WS_GROUP),
                      At(4017, DlgKind::ComboBox, 260, 102, 520, 222, L"", kCombo),
                      At(4020, DlgKind::RadioButton, 105, 136, 225, 160, L"Local upgrade :", kRadio),
                      At(4018, DlgKind::ComboBox, 260, 136, 520, 256, L"", kCombo),
                      At(4021, DlgKind::PushButton, 540, 136, 610, 160, L"Browse...", kButton),
                      At(4022, DlgKind::ListView, 25, 180, 638, 383, L"", kList),
                      At(4023, DlgKind::GroupBox, 25, 393, 640, 465, L"Device administrator password", kGroup),
                      At(4024, DlgKind::Edit, 40, 413, 398, 437, L"", kPassword),
                      At(4108, DlgKind::Static, 40, 440, 398, 464, L"Apply to all selected devices", kText)},
                     {{IDOK, L"OK"}});
}

DialogTemplate IpConfig() {
    std::vector<DlgItem> items{At(4036, DlgKind::GroupBox, 25, 74, 442, 294, L"IP Configuration", kGroup),
                               At(4045, DlgKind::Static, 25, 96, 160, 119, L"IPv4 setting : ", kLabel),
                               At(4039, DlgKind::ComboBox, 160, 96, 379, 119, L"", kCombo)};
    const wchar_t* labels[] = {L"IP address : ", L"Subnet mask : ", L"Gateway : ", L"DNS1 : ", L"DNS2 : "};
    // Each pass adds a label (4046 + i) and its address field (4040 + i), so the order of labels
    // has to follow the field ids. Rows are 32 pixels apart: the last, i = 4, runs from 256 to
    // 279, inside the group that ends at 294.
    for (UINT i = 0; i < 5; ++i) {
        const int top = 128 + 32 * static_cast<int>(i);
        items.push_back(At(4046 + i, DlgKind::Static, 25, top, 160, top + 23, labels[i], kLabel));
        items.push_back(At(4040 + i, DlgKind::IpAddress, 160, top, 379, top + 23, L"", kAddress));
    }
    items.insert(items.end(), {At(4037, DlgKind::GroupBox, 25, 316, 442, 406, L"Info", kGroup),
                               At(4053, DlgKind::Static, 25, 336, 160, 359, L"System : ", kLabel),
                               At(4051, DlgKind::Edit, 160, 336, 379, 359, L"", kEdit),
                               At(4054, DlgKind::Static, 25, 368, 160, 391, L"Location : ", kLabel),
                               At(4052, DlgKind::Edit, 160, 368, 379, 391, L"", kEdit),
                               At(4038, DlgKind::GroupBox, 25, 436, 442, 491, L"Device administrator password", kGroup),
                               At(4024, DlgKind::Edit, 40, 456, 379, 479, L"", kPassword)});
    // The items are moved out here, so add further controls before this line. Apply is IDOK and
    // thus the default, while 4010 is a plain button and, being last, gets the wide size.
    return Operation(1003, 485, 611, L"IP Configuration", std::move(items), {{IDOK, L"Apply"}, {4010, L"Apply & Save"}}, true);
}

DialogTemplate PwdChange() {
    // Password fields 4058 and 4062 take the new password and its repetition; 4024 is the device's
    // administrator password, under the same id as in the other dialogs here except Discovery.
    return Operation(1004, 680, 550, L"Change Password",
                     {At(4059, DlgKind::Static, 25, 36, 205, 59, L"New password : ", kLabel),
                      At(4058, DlgKind::Edit, 210, 36, 470, 59, L"", kPassword),
                      At(4060, DlgKind::Static, 25, 69, 205, 92, L"Confirm new password : ", kLabel),
                      At(4062, DlgKind::Edit, 210, 69, 470, 92, L"", kPassword),
                      At(4061, DlgKind::ListView, 25, 112, 638, 315, L"", kList),
                      At(4063, DlgKind::GroupBox, 25, 332, 640, 430, L"Device administrator password", kGroup),
                      At(4024, DlgKind::Edit, 42, 364, 400, 387, L"", kPassword),
                      At(4064, DlgKind::CheckBox, 42, 398, 247, 421, L"Apply to selected devices", kCheck),
                      At(4108, DlgKind::Static, 42, 398, 400, 421, L"Apply to all selected devices", kText)},
                     {{IDOK, L"Apply"}, {4010, L"Apply & Save"}}, true);
}

DialogTemplate PwdPrompt() {
    // The value 5 is IDIGNORE. Naming Ignore first puts it next to Cancel and OK at the far left,
    // yet OK remains the default because that depends on the id, not the position.
    return Operation(1005, 485, 296, L"Password Authentication",
                     {At(4055, DlgKind::Static, 130, 66, 440, 106, L"", kText),
                      At(4076, DlgKind::Static, 130, 106, 440, 156, L"", kText),
                      At(4080, DlgKind::Static, 130, 156, 195, 179, L"Password : ", kLabel),
                      At(4024, DlgKind::Edit, 200, 156, 419, 179, L"", kPassword),
                      At(4097, DlgKind::CheckBox, 130, 194, 633, 209, L"Apply to all selected devices", kCheck)},
                     {{5, L"Ignore"}, {IDOK, L"OK"}});
}

DialogTemplate Discovery() {
    // The administrator password has id 4110 here, not 4024, so code shared with the other
    // operation dialogs must not assume one id. The caption equals that of PwdPrompt; only the
    // dialog id tells the two apart.
    return Operation(1006, 680, 539, L"Password Authentication",
                     {At(4055, DlgKind::Static, 25, 68, 505, 118, L"", kText),
                      At(4111, DlgKind::PushButton, 25, 128, 285, 144, L"Disable SKC Discovery", kButton),
                      At(4112, DlgKind::PushButton, 25, 154, 285, 170, L"Disable Controller Discovery", kButton),
                      At(4113, DlgKind::ListView, 25, 164, 638, 367, L"", kList),
                      At(4114, DlgKind::GroupBox, 25, 377, 640, 449, L"Device administrator password", kGroup),
                      At(4110, DlgKind::Edit, 40, 397, 398, 421, L"", kPassword),
                      At(4108, DlgKind::Static, 40, 424, 398, 448, L"Apply to all selected devices", kText)},
                     {{IDOK, L"OK"}});
}

DialogTemplate Reboot() {
    // The button row starts at 497 - 70 = 427, below the password group that ends at 404. A taller
    // list or group needs a larger height here, which moves the row down with it.
    return Operation(1007, 680, 497, L"Reboot Device",
                     {At(4055, DlgKind::Static, 25, 59, 638, 89, L"", kText),
                      At(4056, DlgKind::ListView, 25, 89, 638, 299, L"", kList),
                      At(4057, DlgKind::GroupBox, 25, 324, 638, 404, L"Device administrator password", kGroup),
                      At(4024, DlgKind::Edit, 40, 349, 398, 372, L"", kPassword),
                      At(4108, DlgKind::Static, 40, 379, 398, 394, L"Apply to all selected devices", kText)},
                     {{IDOK, L"OK"}});
}

} // namespace

std::vector<DialogTemplate> OperationDialogTemplates() {
    // The braces copy each template into the vector, items included; this costs little because the
    // table in DialogTemplates.cpp is built once, on the first lookup.
    return {FwUpgrade(), IpConfig(), PwdChange(), PwdPrompt(), Discovery(), Reboot()};
}

} // namespace res
