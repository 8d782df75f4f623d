#pragma once
// The language removal dialog: one row per installed language whose file is in the language
// folder; OK deletes the files of the ticked rows. The languages stay loaded.
#include "app/CDelLangCtrl.h"
#include "app/ovFramedDlg.h"
#include "platform/gdi/CImageList.h"
#include "platform/widgetkit/ovStatic.h"

class CDelLangDlg : public ovFramedDlg {
public:
    explicit CDelLangDlg(CWnd* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override { return CDialog::PreTranslateMessage(msg); }
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { CDialog::OnCancel(); }
    virtual BOOL InitImageLists();
    virtual BOOL InitListColumns();
    CSize WindowSize() const override { return {360, 481}; }

private:
    void FillRows();

    ovStatic m_stDescription;
    CDelLangCtrl m_listCtrl;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    CImageList m_imgCheck;
};
