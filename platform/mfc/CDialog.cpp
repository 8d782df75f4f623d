/*
 * Runs dialogs described by resource templates. BuildFromTemplate makes the dialog widget and its
 * controls; DoModal and Create both call it and then OnInitDialog, but DoModal also runs a nested
 * event loop until EndDialog, destroys the window and returns the stored result. Enter, Esc and
 * the close box become WM_COMMAND messages, which the message map leads to OnOK or OnCancel.
 * UpdateData moves values between controls and members through DoDataExchange, one direction per
 * call.
 */
#include "platform/mfc/CDialog.h"

#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CEdit.h"
#include "platform/mfc/CIPAddressCtrl.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/CStatic.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QDialog>
#include <utility>

namespace {

class DialogHost : public WndHost<QDialog> {
public:
    DialogHost(QWidget* parent, Qt::WindowFlags flags) : WndHost<QDialog>(parent, flags) {}

protected:
    // Enter and Esc belong to the dialog manager (PreTranslateMessage), not to QDialog.
    void keyPressEvent(QKeyEvent* e) override {
        // QDialog would close on Esc and click its default button on Enter, bypassing EndDialog
        // and the result it stores.
        if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (CWnd* w = Wnd()) w->DispatchFromQt(WM_KEYDOWN, AfxVirtualKey(e->key()), 0, [] {});
            return;
        }
        WndHost<QDialog>::keyPressEvent(e);
    }
};

std::unique_ptr<CWnd> MakeTemplateControl(const res::DlgItem& item) {
    switch (item.kind) {
    case res::DlgKind::Static: return std::make_unique<CStatic>();
    case res::DlgKind::PushButton:
    case res::DlgKind::DefPushButton:
    case res::DlgKind::CheckBox:
    case res::DlgKind::RadioButton:
    case res::DlgKind::GroupBox: return std::make_unique<CButton>();
    case res::DlgKind::Edit: return std::make_unique<CEdit>();
    case res::DlgKind::ComboBox: return std::make_unique<CComboBox>();
    case res::DlgKind::ListView: return std::make_unique<CListCtrl>();
    case res::DlgKind::Progress: return std::make_unique<CProgressCtrl>();
    case res::DlgKind::IpAddress: return std::make_unique<CIPAddressCtrl>();
    // An item of another kind still becomes a plain window with its id and place.
    default: return std::make_unique<CWnd>();
    }
}

} // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& ctrl) {
    // DoDataExchange runs at every UpdateData, so only the first pass attaches the control.
    if (dx && !ctrl.IsWindow()) ctrl.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    CWnd* ctrl = dx && dx->m_pDlgWnd ? dx->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!ctrl) return;
    if (dx->m_bSaveAndValidate) value = ctrl->GetWindowText();
    else ctrl->SetWindowText(value.str());
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    // The window goes before the control objects, the same order as at the end of DoModal.
    DestroyWindow();
    m_templateControls.clear();
}

bool CDialog::BuildFromTemplate(CWnd* owner) {
    const res::DialogTemplate* t = res::FindDialogTemplate(m_nIDTemplate);
    if (!t || m_pWidget) return false;
    Qt::WindowFlags flags = Qt::Dialog;
    if (t->style & WS_CAPTION) flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    else flags |= Qt::FramelessWindowHint;
    auto* dlg = new DialogHost(owner ? owner->Widget() : nullptr, flags);
    dlg->setWindowTitle(QString::fromStdWString(t->caption ? t->caption : L""));
    // The size is in tenths of a point: 9 points are passed as 90.
    m_templateFont.CreatePointFont(t->fontPoints * 10, t->fontFace);
    const QFont templateFont = m_templateFont.ToQFont();
    dlg->setFont(templateFont);
    AttachWidget(dlg, owner, 0, t->style);
    m_pFont = &m_templateFont;
    // The platform window exists from here, so that its frame is known before the first WM_SIZE.
    dlg->winId();
    dlg->resize(res::DluToPixelX(t->cx), res::DluToPixelY(t->cy));
    // No control exists yet while WM_CREATE is handled; OnInitDialog is the place to reach them.
    if (!SendCreate()) return false;
    QueryMinMaxInfo();
    for (const res::DlgItem& item : t->items) {
        std::unique_ptr<CWnd> ctrl = MakeTemplateControl(item);
        QWidget* w = ctrl->CreateControlWidget(dlg, item);
        // Keeps the item's address, not a copy, so the template must outlive the widget.
        w->setProperty("tulDlgItem", QVariant::fromValue<const void*>(&item));
        w->setGeometry(res::DluToPixelX(item.x), res::DluToPixelY(item.y), res::DluToPixelX(item.cx), res::DluToPixelY(item.cy));
        w->setFont(templateFont);
        w->setEnabled(!(item.style & WS_DISABLED));
        w->hide();
        ctrl->AttachWidget(w, this, item.id, item.style);
        ctrl->SetWindowText(item.text ? item.text : L"");
        // A control that refuses creation is dropped with its object, and the rest of the dialog
        // is still built.
        if (!ctrl->SendCreate()) continue;
        w->setVisible(item.style & WS_VISIBLE);
        if (item.kind == res::DlgKind::DefPushButton) m_nDefaultId = item.id;
        m_templateControls.push_back(std::move(ctrl));
    }
    // Comes after the loop, so code that reacts to the size finds the controls in place.
    NotifySized();
    return true;
}

INT_PTR CDialog::DoModal() {
    if (!AfxIsUiThread()) {
        INT_PTR result = -1;
        // Capturing by reference works because the call returns only after the lambda has run.
        AfxRunOnUiThread([&] { result = DoModal(); });
        return result;
    }
    // Without a parent the application's main window owns the dialog.
    CWnd* owner = m_pParentWnd;
    if (CWinApp* app = AfxGetApp(); !owner && app && app->m_pMainWnd != this && app->m_pMainWnd && app->m_pMainWnd->IsWindow())
        owner = app->m_pMainWnd;
    if (!BuildFromTemplate(owner)) return -1;
    m_bModal = true;
    // Reset before OnInitDialog, which may itself call EndDialog; the loop is then skipped and the
    // stored result returned.
    m_bEnded = false;
    m_nModalResult = -1;
    auto* dlg = static_cast<QDialog*>(m_pWidget.data());
    dlg->setWindowModality(Qt::ApplicationModal);
    OnInitDialog();
    if (!m_bEnded && m_pWidget) {
        CenterWindow();
        m_nModalLoop = UiMessageQueue::Instance().EnterModal();
        dlg->exec();
        // The id returns to -1 as the loop is left, so no finished loop stays on record for a
        // later EndDialog.
        UiMessageQueue::Instance().LeaveModal(std::exchange(m_nModalLoop, -1));
    }
    // Taken before the teardown, so nothing that runs while the window is destroyed can change it.
    INT_PTR result = m_nModalResult;
    DestroyWindow();
    m_templateControls.clear();
    m_bModal = false;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (!AfxIsUiThread()) {
        BOOL result = FALSE;
        AfxRunOnUiThread([&] { result = Create(templateId, parent); });
        return result;
    }
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    if (!BuildFromTemplate(m_pParentWnd)) return FALSE;
    m_bModal = false;
    OnInitDialog();
    // OnInitDialog may have ended the dialog or destroyed its window, so both are checked before
    // showing it.
    if (m_pWidget && (GetStyle() & WS_VISIBLE) && !m_bEnded) {
        CenterWindow();
        m_pWidget->show();
    }
    return TRUE;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_bEnded = true;
    if (!m_pWidget) return;
    // A modeless dialog is only hidden: its widget and controls stay until the window is
    // destroyed.
    if (!m_bModal) {
        m_pWidget->hide();
        return;
    }
    // Once ended, the dialog takes no message and runs no timer, and its loop dispatches nothing
    // more for any window.
    CloseQueue();
    KillAllTimers();
    UiMessageQueue::Instance().EndModal(m_nModalLoop);
    // Makes exec() return in DoModal, which does the destroying; the widget is still alive here.
    static_cast<QDialog*>(m_pWidget.data())->done(result);
}

BOOL CDialog::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // The controls are read before EndDialog shuts the dialog down.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::ClickCommand(UINT id) {
    CWnd* ctrl = GetDlgItem(static_cast<int>(id));
    // Enter cannot press a disabled OK. An id without a control is still sent, so Esc cancels a
    // dialog that has no Cancel button.
    if (ctrl && !ctrl->IsWindowEnabled()) return;
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(ctrl));
}

BOOL CDialog::PreTranslateMessage(UIMSG* msg) {
    // The input filter asks the inner windows first, so a control that claims Enter or Esc keeps
    // it from the dialog.
    if (!msg || msg->message != WM_KEYDOWN || !m_pWidget) return FALSE;
    if (msg->wParam == VK_ESCAPE) {
        ClickCommand(IDCANCEL);
        return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
        auto* focus = dynamic_cast<CButton*>(GetFocus());
        // A focused push button wins over the default one, but only as a direct child; from any
        // other focus Enter goes to m_nDefaultId.
        if (focus && focus->IsPushButton() && focus->GetParent() == this) ClickCommand(static_cast<UINT>(focus->GetDlgCtrlID()));
        else ClickCommand(m_nDefaultId);
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The close box is the Cancel command.
    if (msg == WM_CLOSE) {
        // Sent directly and not through ClickCommand, so the close box works even while the Cancel
        // button is disabled.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    return CWnd::DefWindowProc(msg, wParam, lParam);
}
