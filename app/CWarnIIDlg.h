#pragma once
// A question with OK and Cancel (captions replaceable, e.g. Yes and No): IDOK or IDCANCEL.
#include "app/ovMessageDlg.h"

class CWarnIIDlg : public ovMessageDlg {
public:
    explicit CWarnIIDlg(CWnd* parent = nullptr, int mode = 0);
    CSize WindowSize() const override { return m_nMode == 1 ? CSize(432, 296) : CSize(360, 256); }
    void SetOkText(std::wstring_view text) { m_strOkText = CString(text); }
    void SetCancelText(std::wstring_view text) { m_strCancelText = CString(text); }
    const CString& GetOkText() const { return m_strOkText; }
    const CString& GetCancelText() const { return m_strCancelText; }

protected:
    UINT CaptionId() const override { return 7105; }
    std::wstring OkCaption() override;
    std::wstring CancelCaption() override;

private:
    CString m_strOkText;
    CString m_strCancelText;
};
