#pragma once
// A text static: plain text (never markup), aligned by its styles; SS_NOTIFY sends STN_CLICKED.
#include "platform/mfc/CWnd.h"

class CStatic : public CWnd {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetWindowText(std::wstring_view text) override;
    CString GetWindowText() const override;
};
