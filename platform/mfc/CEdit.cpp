#include "platform/mfc/CEdit.h"

#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

class EditHost : public WndHost<QLineEdit> {
public:
    explicit EditHost(QWidget* parent) : WndHost<QLineEdit>(parent) {
        QObject::connect(this, &QLineEdit::textChanged, [this] {
            CWnd* w = Wnd();
            if (w && w->GetParent())
                w->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->GetDlgCtrlID()), EN_CHANGE),
                                            reinterpret_cast<LPARAM>(w));
        });
    }
};

QLineEdit* Line(QWidget* w) { return qobject_cast<QLineEdit*>(w); }

} // namespace

QWidget* CEdit::CreateControlWidget(QWidget* parent, const res::DlgItem& item) {
    auto* edit = new EditHost(parent);
    if (item.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    if (item.style & ES_READONLY) edit->setReadOnly(true);
    if (item.style & ES_RIGHT) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (item.style & ES_NUMBER)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setFrame(true);
    return edit;
}

LRESULT CEdit::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r = CWnd::DefWindowProc(msg, wParam, lParam);
    if (msg == WM_SETFOCUS) NotifyParent(EN_SETFOCUS);
    if (msg == WM_KILLFOCUS) NotifyParent(EN_KILLFOCUS);
    return r;
}

void CEdit::SetWindowText(std::wstring_view text) {
    if (QLineEdit* e = Line(m_pWidget)) e->setText(QString::fromStdWString(std::wstring(text)));
}

CString CEdit::GetWindowText() const {
    QLineEdit* e = Line(m_pWidget);
    return e ? CString(e->text().toStdWString()) : CString();
}

void CEdit::LimitText(int maxChars) {
    if (QLineEdit* e = Line(m_pWidget)) e->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void CEdit::SetSel(int start, int end) {
    QLineEdit* e = Line(m_pWidget);
    if (!e) return;
    int len = static_cast<int>(e->text().size());
    if (start < 0) {
        e->deselect();
        return;
    }
    if (end < 0 || end > len) end = len;
    e->setSelection(start, end - start);
}

void CEdit::GetSel(int& start, int& end) const {
    QLineEdit* e = Line(m_pWidget);
    start = end = 0;
    if (!e) return;
    if (e->hasSelectedText()) {
        start = e->selectionStart();
        end = start + static_cast<int>(e->selectedText().size());
    } else {
        start = end = e->cursorPosition();
    }
}

void CEdit::ReplaceSel(std::wstring_view text) {
    if (QLineEdit* e = Line(m_pWidget)) e->insert(QString::fromStdWString(std::wstring(text)));
}

void CEdit::SetReadOnly(BOOL readOnly) {
    if (QLineEdit* e = Line(m_pWidget)) e->setReadOnly(readOnly != FALSE);
}

void CEdit::SetPasswordChar(wchar_t ch) {
    if (QLineEdit* e = Line(m_pWidget)) e->setEchoMode(ch ? QLineEdit::Password : QLineEdit::Normal);
}
