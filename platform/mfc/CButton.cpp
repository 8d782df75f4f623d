/*
 * Builds the Qt widget for each button kind of a dialog template and serves them all through one
 * class. ButtonHost turns Qt's clicked signal into a WM_COMMAND for the parent; a group box has a
 * plain host and sends none. The kind is not stored: methods cast the widget when called, so a
 * call that does not fit it does nothing or returns a default.
 */
#include "platform/mfc/CButton.h"

#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

template <class Base> class ButtonHost : public WndHost<Base> {
public:
    explicit ButtonHost(QWidget* parent) : WndHost<Base>(parent) {
        // Qt emits clicked for the user and for click(), not for setChecked(), so SetCheck sends
        // no BN_CLICKED. The window is looked up at each click because it is attached after
        // construction.
        QObject::connect(this, &QAbstractButton::clicked, [this] {
            CWnd* w = this->Wnd();
            if (w && w->GetParent())
                w->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->GetDlgCtrlID()), BN_CLICKED),
                                            reinterpret_cast<LPARAM>(w));
        });
    }
};

using GroupHost = WndHost<QGroupBox>;

} // namespace

QWidget* CButton::CreateControlWidget(QWidget* parent, const res::DlgItem& item) {
    switch (item.kind) {
    case res::DlgKind::GroupBox: return new GroupHost(parent);
    case res::DlgKind::CheckBox: return new ButtonHost<QCheckBox>(parent);
    case res::DlgKind::RadioButton: {
        auto* radio = new ButtonHost<QRadioButton>(parent);
        radio->setAutoExclusive(true);
        return radio;
    }
    default: {
        auto* push = new ButtonHost<QPushButton>(parent);
        // Otherwise QDialog could pick this button for Enter, which CDialog handles itself.
        push->setAutoDefault(false);
        return push;
    }
    }
}

void CButton::SetWindowText(std::wstring_view text) {
    QString s = QString::fromStdWString(std::wstring(text));
    if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget.data())) b->setText(s);
    else if (auto* g = qobject_cast<QGroupBox*>(m_pWidget.data())) g->setTitle(s);
}

CString CButton::GetWindowText() const {
    if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget.data())) return CString(b->text().toStdWString());
    if (auto* g = qobject_cast<QGroupBox*>(m_pWidget.data())) return CString(g->title().toStdWString());
    return CString();
}

int CButton::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(m_pWidget.data());
    return b && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
    // Push buttons are not checkable and stay as they are; a value other than BST_CHECKED
    // unchecks.
    if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget.data()); b && b->isCheckable()) b->setChecked(check == BST_CHECKED);
}

bool CButton::IsPushButton() const { return qobject_cast<QPushButton*>(m_pWidget.data()) != nullptr; }

void CButton::Click() {
    if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget.data()); b && b->isEnabled()) b->click();
}
