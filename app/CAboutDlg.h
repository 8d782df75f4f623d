#pragma once
// The About dialog: product, copyright, rights, version and build lines and the link line to
// the download page, beside the program icon.
#include "app/ovFramedDlg.h"
#include "app/ovFwInfo.h"
#include "platform/widgetkit/ovStatic.h"

class CAboutDlg : public ovFramedDlg {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);

    // The line height from the copyright text's measured height cy at the screen DPI.
    static int LineHeight(int cy, int dpi);
    // The first row's top in a client area of the height, with line height h.
    static int FirstRowTop(int clientHeight, int h);
    // The build's date and time ("Sep 13 2023", "08:30:03").
    static std::wstring BuildDate();
    static std::wstring BuildTime();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override { return CDialog::PreTranslateMessage(msg); }
    BOOL OnInitDialog() override;
    CSize WindowSize() const override { return {485, 296}; }

private:
    ovStatic m_stProduct;
    ovStatic m_stCopyright;
    ovStatic m_stRights;
    ovStatic m_stVersion;
    ovStatic m_stReleased;
    ovFwInfo m_lnkSupport;
    CxSkinButtonII m_btnOK;
};
