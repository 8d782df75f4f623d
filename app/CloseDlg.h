#pragma once
// The one-line notice shown without a modal loop while the main window works on the UI thread
// (closing the program, starting the TFTP service). No title bar, the plain background.
#include "platform/mfc/CDialog.h"
#include "platform/widgetkit/ovStatic.h"

class CloseDlg : public CDialog {
public:
    explicit CloseDlg(CWnd* parent = nullptr);
    ~CloseDlg() override;

    // Before the window is made; an empty text shows string 7204.
    void SetText(std::wstring_view text) { m_strText = CString(text); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

private:
    ovStatic m_stText;
    CFont* m_pFont = nullptr;
    CString m_strText;
};
