#pragma once
// Dialogs built from the templates in res/: modal (DoModal) or modeless (Create), with the dialog
// manager's keys: Enter clicks the focused push button or the default button, Esc is IDCANCEL.
#include "platform/mfc/CWnd.h"

#include <memory>
#include <vector>

using INT_PTR = std::intptr_t;

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Builds ctrl in place of the template control id, once.
void DDX_Control(CDataExchange* dx, int id, CWnd& ctrl);
// Moves a control's text to the value (save) or the value to the control.
void DDX_Text(CDataExchange* dx, int id, CString& value);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Shows the dialog and runs its modal loop; IDOK, IDCANCEL or EndDialog's value, -1 when
    // the template is missing or WM_CREATE refused. Without a parent the application's main
    // window is the owner (GetParent). Called from another thread it runs on the UI thread and
    // waits.
    virtual INT_PTR DoModal();
    // A modeless dialog: built, initialised and shown when its template says visible.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    BOOL UpdateData(BOOL save = TRUE);
    UINT GetTemplateId() const { return m_nIDTemplate; }
    UINT GetDefaultId() const { return m_nDefaultId; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL PreTranslateMessage(UIMSG* msg) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

protected:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    bool BuildFromTemplate(CWnd* owner);
    void ClickCommand(UINT id);

    std::vector<std::unique_ptr<CWnd>> m_templateControls;
    CFont m_templateFont;
    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nModalResult = -1;
    int m_nModalLoop = -1;  // the running modal loop (UiMessageQueue), -1 when none
    UINT m_nDefaultId = IDOK;
};
