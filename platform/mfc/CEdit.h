#pragma once
// A one-line edit field; EN_CHANGE on every change of its text, EN_SETFOCUS / EN_KILLFOCUS.
// LimitText bounds what the user types (UTF-16 units); text the program sets is not cut.
#include "platform/mfc/CWnd.h"

class CEdit : public CWnd {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetWindowText(std::wstring_view text) override;
    CString GetWindowText() const override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void LimitText(int maxChars);
    void SetSel(int start, int end);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(std::wstring_view text);
    void SetReadOnly(BOOL readOnly = TRUE);
    void SetPasswordChar(wchar_t ch);
};
