#pragma once
// What the four message boxes share: the framed look with an icon, a title line, a message and
// one or two skinned buttons; the boxes differ in template, icon, caption and size by mode.
#include "app/ovDlgFrame.h"
#include "platform/mfc/CDialog.h"
#include "platform/widgetkit/ovStatic.h"

class ovMessageDlg : public CDialog {
public:
    ~ovMessageDlg() override;

    void SetTitle(std::wstring_view title) { m_strTitle = CString(title); }
    void SetMessage(std::wstring_view message) { m_strMessage = CString(message); }
    const CString& GetTitle() const { return m_strTitle; }
    const CString& GetMessage() const { return m_strMessage; }
    int GetMode() const { return m_nMode; }

    // The outer window size of the box in its mode.
    virtual CSize WindowSize() const = 0;

protected:
    struct Layout {
        UINT titleCtl;
        UINT messageCtl;
        UINT iconId;
        bool twoButtons;
    };
    ovMessageDlg(UINT templateId, const Layout& layout, int mode);

    // The caption's string id in the mode (0: empty caption).
    virtual UINT CaptionId() const = 0;
    virtual bool ShowsTitleLine() const { return true; }
    virtual bool DrawsIcon() const { return true; }
    virtual int MessageRightMargin() const { return 110; }
    virtual int MessageHeight() const { return 80; }
    // The captions of the buttons (the second only for two-button boxes).
    virtual std::wstring OkCaption();
    virtual std::wstring CancelCaption();

    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override { return CDialog::PreTranslateMessage(msg); }
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

protected:
    ovStatic m_stTitle;
    ovStatic m_stMessage;
    CxSkinButtonII m_btnOK;
    CxSkinButtonII m_btnCancel;
    dlgframe::OwnedPieces m_pieces;
    CFont* m_pFont = nullptr;
    CString m_strTitle;
    CString m_strMessage;
    int m_nMode;

private:
    Layout m_layout;
};
