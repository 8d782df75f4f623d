#pragma once
// "Display language": imports a language file the user picks, or opens the removal dialog.
// Ends with IDOK after an import attempt or a confirmed removal.
#include "app/ovFramedDlg.h"
#include "platform/widgetkit/ovStatic.h"

class CMultiDlg : public ovFramedDlg {
public:
    explicit CMultiDlg(CWnd* parent = nullptr);

    // A width x height copy of source on white: its two outer columns on each side kept, the
    // columns between stretched over the rest, every part stretched to the full height. The
    // caller owns the result; source stays as it was.
    static HBITMAP MakeButtonSkin(HBITMAP source, int width, int height);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override { return CDialog::PreTranslateMessage(msg); }
    BOOL OnInitDialog() override;
    CSize WindowSize() const override { return {360, 256}; }
    void OnBtnImport();
    void OnBtnRemove();
    DECLARE_MESSAGE_MAP()

private:
    ovStatic m_stDescription;
    CxSkinButtonII m_btnImport;
    CxSkinButtonII m_btnRemove;
};
