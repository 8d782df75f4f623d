#pragma once
// Push buttons, check boxes, radio buttons and group boxes; a click reaches the parent as BN_CLICKED.
#include "platform/mfc/CWnd.h"

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

class CButton : public CWnd {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetWindowText(std::wstring_view text) override;
    CString GetWindowText() const override;
    int GetCheck() const;
    void SetCheck(int check);
    // Whether this is a push button (Enter clicks it when it has the focus).
    bool IsPushButton() const;
    // Clicks the button as a user would.
    void Click();
};
