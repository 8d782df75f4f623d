#pragma once
// The address fields of the IP configuration dialog. The IP address field (4040) counts its first
// two change notifications, which the dialog's own fill produces and which open the dialog's
// gate, and from the third on keeps the first number of the address within 1 to 223.
#include "platform/mfc/CIPAddressCtrl.h"

inline constexpr UINT IDC_IPCFG_IPADDR = 4040;

class ovCIPAddressCtrl : public CIPAddressCtrl {
public:
    // 0, 1 or 2: the change notifications counted so far.
    int GetChangeCount() const { return static_cast<int>(m_nChangeCount); }

protected:
    void OnSetFocus(CWnd* oldWnd);
    void OnKillFocus(CWnd* newWnd);
    void OnEnChange();
    DECLARE_MESSAGE_MAP()

private:
    // The first number of the dotted text: the first part, or the first part that is not blank.
    static int FirstNumber(const std::wstring& text);

    DWORD m_nChangeCount = 0;
};
