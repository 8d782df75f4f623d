/*
 * Declares a combo box whose items are reached by zero-based index and live in the Qt widget, so
 * the control has to be created before they are added.
 */
#pragma once
// A drop-down list; a choice by the user reaches the parent as CBN_SELCHANGE.
#include "platform/mfc/CWnd.h"

inline constexpr int CB_ERR = -1;

class CComboBox : public CWnd {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    int AddString(std::wstring_view text);
    int InsertString(int index, std::wstring_view text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const;
    // The data is a plain number: nothing here frees what it may point to.
    int SetItemData(int index, std::uintptr_t data);
    std::uintptr_t GetItemData(int index) const;
    int FindStringExact(int startAfter, std::wstring_view text) const;
    CString GetWindowText() const override;
};
