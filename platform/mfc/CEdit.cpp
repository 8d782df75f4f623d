/*
 * Backs the one-line edit control with a QLineEdit: window-style calls are mapped to the Qt
 * widget, and its text and focus changes go to the parent as WM_COMMAND notifications. Calls on
 * text, selection and modes find the widget through Line and do nothing, or give empty values,
 * when there is none. The first LimitText puts a LimitValidator over the validator
 * CreateControlWidget may have set, and SetWindowText suspends both for its own setText.
 */
#include "platform/mfc/CEdit.h"

#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace {

class EditHost : public WndHost<QLineEdit> {
public:
    explicit EditHost(QWidget* parent) : WndHost<QLineEdit>(parent) {
        // textChanged, unlike textEdited, also fires for setText, so SetWindowText reports
        // EN_CHANGE too when it alters the text.
        QObject::connect(this, &QLineEdit::textChanged, [this] {
            CWnd* w = Wnd();
            if (w && w->GetParent())
                w->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->GetDlgCtrlID()), EN_CHANGE),
                                            reinterpret_cast<LPARAM>(w));
        });
    }
};

QLineEdit* Line(QWidget* w) { return qobject_cast<QLineEdit*>(w); }

// The text limit (UTF-16 units) over the field's own validator. As with the platform's limit,
// text the program sets is taken whole and a longer text may still be shortened; what the user
// inserts is cut to what fits, or refused when nothing does.
class LimitValidator : public QValidator {
public:
    // Takes the validator in place at this moment as m_pInner, so it must be constructed before
    // setValidator replaces that one.
    explicit LimitValidator(QLineEdit* edit) : QValidator(edit), m_pInner(edit->validator()), m_nCommitted(edit->text().size()) {
        QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_nCommitted = text.size(); });
    }

    void SetLimit(int units) { m_nLimit = units; }
    // While set, the text is the program's, not the user's.
    void SetProgramText(bool on) { m_bProgram = on; }

    // With limit 5 and "abc" committed, pasting "wxyz" at the end gives 7 units and pos 7: excess
    // is 7 - 5 = 2, the two units before the cursor go, and "abcwx" is accepted with pos 5. The
    // inner validator sees the uncut input first, and its refusal is final.
    State validate(QString& input, int& pos) const override {
        if (m_bProgram) return Acceptable;
        if (m_pInner && m_pInner->validate(input, pos) == Invalid) return Invalid;
        // A text no longer than the committed one passes even over the limit; otherwise a long
        // program text could not be shortened step by step.
        if (m_nLimit <= 0 || input.size() <= m_nLimit || input.size() <= m_nCommitted) return Acceptable;
        qsizetype excess = input.size() - std::max<qsizetype>(m_nLimit, m_nCommitted);
        // Never half a surrogate pair.
        if (pos > excess && input.at(pos - excess).isLowSurrogate()) ++excess;
        if (excess >= input.size() - m_nCommitted || pos < excess) return Invalid;
        input.remove(pos - excess, excess);
        pos -= static_cast<int>(excess);
        return Acceptable;
    }

private:
    QPointer<const QValidator> m_pInner;
    int m_nLimit = 0;
    qsizetype m_nCommitted;
    bool m_bProgram = false;
};

// dynamic_cast because LimitValidator has no Q_OBJECT. The result is null until LimitText has
// installed one.
LimitValidator* Limit(QLineEdit* e) { return e ? dynamic_cast<LimitValidator*>(const_cast<QValidator*>(e->validator())) : nullptr; }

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
    // The base runs first, so the parent hears of the focus change after it was processed.
    LRESULT r = CWnd::DefWindowProc(msg, wParam, lParam);
    if (msg == WM_SETFOCUS) NotifyParent(EN_SETFOCUS);
    if (msg == WM_KILLFOCUS) NotifyParent(EN_KILLFOCUS);
    return r;
}

void CEdit::SetWindowText(std::wstring_view text) {
    QLineEdit* e = Line(m_pWidget);
    if (!e) return;
    LimitValidator* limit = Limit(e);
    if (limit) limit->SetProgramText(true);
    e->setText(QString::fromStdWString(std::wstring(text)));
    if (limit) limit->SetProgramText(false);
}

CString CEdit::GetWindowText() const {
    QLineEdit* e = Line(m_pWidget);
    return e ? CString(e->text().toStdWString()) : CString();
}

void CEdit::LimitText(int maxChars) {
    QLineEdit* e = Line(m_pWidget);
    if (!e) return;
    LimitValidator* limit = Limit(e);
    // One wrapper per field: a second would take the first as its inner validator, and the old
    // limit would go on applying. Zero or less means no limit.
    if (!limit) {
        limit = new LimitValidator(e);
        e->setValidator(limit);
    }
    limit->SetLimit(maxChars);
}

void CEdit::SetSel(int start, int end) {
    QLineEdit* e = Line(m_pWidget);
    if (!e) return;
    int len = static_cast<int>(e->text().size());
    if (start < 0) {
        e->deselect();
        return;
    }
    // SetSel(2, -1) on "hello" gives end 5 and selects 3 units.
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
    // insert runs the validators without the program-text flag, so unlike SetWindowText this text
    // is subject to the limit and the digits-only rule.
    if (QLineEdit* e = Line(m_pWidget)) e->insert(QString::fromStdWString(std::wstring(text)));
}

void CEdit::SetReadOnly(BOOL readOnly) {
    if (QLineEdit* e = Line(m_pWidget)) e->setReadOnly(readOnly != FALSE);
}

void CEdit::SetPasswordChar(wchar_t ch) {
    if (QLineEdit* e = Line(m_pWidget)) e->setEchoMode(ch ? QLineEdit::Password : QLineEdit::Normal);
}
