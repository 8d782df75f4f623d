/*
 * Watches edits to the IP address field and corrects a first number outside the allowed range
 * after a warning. OnEnChange counts the early notifications, then checks later ones; other
 * address fields using this class are left unchecked.
 */
#include "dialogs/ovCIPAddressCtrl.h"

#include "app/CLangHelper.h"
#include "app/CWarnDlg.h"
#include "app/CountUpTo2.h"

#include <cwchar>

namespace {
constexpr int kLowest = 1;
constexpr int kHighest = 223;
}

BEGIN_MESSAGE_MAP(ovCIPAddressCtrl, CIPAddressCtrl)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_CONTROL_REFLECT(EN_CHANGE, &ovCIPAddressCtrl::OnEnChange)
END_MESSAGE_MAP()

void ovCIPAddressCtrl::OnSetFocus(CWnd*) { Default(); }

void ovCIPAddressCtrl::OnKillFocus(CWnd* newWnd) {
    Default();
    // The window that gains the focus gets it explicitly, unless it holds it already.
    if (newWnd && newWnd != this && !newWnd->IsTopLevel() && CWnd::GetFocus() != newWnd) newWnd->SetFocus();
}

int ovCIPAddressCtrl::FirstNumber(const std::wstring& text) {
    // Leading dots are skipped, so a blank first part in ".168.1.2" yields 168.
    size_t start = 0;
    while (start < text.size() && text[start] == L'.') ++start;
    return static_cast<int>(std::wcstol(text.c_str() + start, nullptr, 10));
}

void ovCIPAddressCtrl::OnEnChange() {
    if (GetDlgCtrlID() != static_cast<int>(IDC_IPCFG_IPADDR)) return;
    if (m_nChangeCount < 2) {
        CountUpTo2(m_nChangeCount);
        return;
    }
    // An empty address is left alone; otherwise it would read as 0 and raise the warning.
    if (IsBlank()) return;
    BYTE b1, b2, b3, b4;
    GetAddress(b1, b2, b3, b4);
    const int value = FirstNumber(GetWindowText().str());
    if (value >= kLowest && value <= kHighest) return;
    CWarnDlg warn(nullptr, 0);
    warn.SetTitle(CLangHelper::Text(7108));
    warn.SetMessage(CLangHelper::TextFormat(7213, value));
    warn.DoModal();
    // Setting the address notifies once more; the corrected value then passes.
    SetAddress(static_cast<BYTE>(value < kLowest ? kLowest : kHighest), b2, b3, b4);
}
