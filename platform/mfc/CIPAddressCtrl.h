#pragma once
// The four-part IPv4 address control of dialog templates (kind IpAddress): each part 0..255 or
// blank. Typing moves on to the next part after three digits or on "."; Backspace and the arrow
// keys cross into the neighbouring parts. A part typed or pasted over 255 becomes 255 and a tool
// tip says so. A pasted address ("10.0.0.1") fills the parts from the one being edited. The parent
// gets one EN_CHANGE (WM_COMMAND) per user edit and one per SetAddress or ClearAddress, and
// EN_SETFOCUS / EN_KILLFOCUS when the focus enters or leaves the control.
#include "platform/mfc/CWnd.h"

#include <array>

class CIPAddressCtrl : public CWnd {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The user can't change a read-only address (typing, pasting); the program still can.
    void SetReadOnly(BOOL readOnly = TRUE);
    // All four parts blank.
    BOOL IsBlank() const;
    void ClearAddress();
    // The count of parts that are not blank; blank parts give 0.
    int GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const;
    // The first part in the high byte.
    int GetAddress(DWORD& address) const;
    void SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3);
    void SetAddress(DWORD address);

    // The parts with "." between them, a blank part empty (".168.1.1").
    CString GetWindowText() const override;
    // Sets the parts from such a text, without a notification (a template's text).
    void SetWindowText(std::wstring_view text) override;

private:
    // A part's value, -1 when blank.
    using Parts = std::array<int, 4>;

    Parts GetParts() const;
    void SetParts(const Parts& parts, bool notify);
};
