#pragma once
// A link: its text drawn underlined over the background; a click opens its address (http and
// https only) in the browser through the page opener.
#include "platform/mfc/CStatic.h"

class ovHyperLink : public CStatic {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetLinkText(std::wstring_view text);
    void SetHyperLink(std::wstring_view address);
    CString GetLinkText() const { return m_strText; }
    CString GetHyperLink() const { return m_strAddress; }
    void SetWindowText(std::wstring_view text) override { SetLinkText(text); }
    CString GetWindowText() const override { return m_strText; }
    // Opens the address; false when it is not an http(s) address or the opener did not start.
    bool Open() const;

protected:
    void OnPaint();
    void OnLButtonUp(UINT flags, CPoint pt);
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg);
    DECLARE_MESSAGE_MAP()

private:
    CString m_strText;
    CString m_strAddress;
};
