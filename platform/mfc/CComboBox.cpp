/*
 * Implements a combo box on top of QComboBox, which holds the items, their data and the selection;
 * nothing is cached here. Methods fetch the widget anew and report a missing one, or a bad index,
 * mostly as CB_ERR. The host widget reports the user's choice to the parent and corrects the
 * height that templates give.
 */
#include "platform/mfc/CComboBox.h"

#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QComboBox>

namespace {

class ComboHost : public WndHost<QComboBox> {
public:
    explicit ComboHost(QWidget* parent) : WndHost<QComboBox>(parent) {
        setMinimumHeight(0);
        // Qt emits activated for a choice by the user, even of the current item, but not for
        // setCurrentIndex(), so SetCurSel notifies nobody.
        QObject::connect(this, &QComboBox::activated, [this] {
            CWnd* w = Wnd();
            if (w && w->GetParent())
                w->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->GetDlgCtrlID()), CBN_SELCHANGE),
                                            reinterpret_cast<LPARAM>(w));
        });
    }

protected:
    // The height a combo box is given includes its drop-down list: the box itself keeps the
    // height of its selection field.
    void resizeEvent(QResizeEvent* e) override {
        const int field = sizeHint().height();
        // The inner resize brings a second event with the right height, which ends the recursion.
        // Given 100 with a field of 22, the base handler runs only for 22.
        if (height() > field) {
            resize(width(), field);
            return;
        }
        WndHost<QComboBox>::resizeEvent(e);
    }
};

QComboBox* Combo(QWidget* w) { return qobject_cast<QComboBox*>(w); }
QString Q(std::wstring_view t) { return QString::fromStdWString(std::wstring(t)); }
// One past the role QComboBox uses for its own user data, so the two cannot collide.
constexpr int kDataRole = Qt::UserRole + 1;

} // namespace

QWidget* CComboBox::CreateControlWidget(QWidget* parent, const res::DlgItem& item) {
    auto* combo = new ComboHost(parent);
    // The low two bits are a number, not flags: a plain drop-down list is 3, so testing the bit of
    // CBS_DROPDOWN alone would make it editable too.
    combo->setEditable((item.style & 3) == CBS_DROPDOWN);
    combo->setMaxVisibleItems(12);
    return combo;
}

int CComboBox::AddString(std::wstring_view text) {
    QComboBox* c = Combo(m_pWidget);
    if (!c) return CB_ERR;
    // Qt makes the first item of an empty box current, so GetCurSel can go from -1 to 0 without
    // SetCurSel.
    c->addItem(Q(text));
    return c->count() - 1;
}

int CComboBox::InsertString(int index, std::wstring_view text) {
    QComboBox* c = Combo(m_pWidget);
    if (!c || index > c->count()) return CB_ERR;
    // A negative index appends; an index equal to the count does the same.
    if (index < 0) index = c->count();
    c->insertItem(index, Q(text));
    return index;
}

int CComboBox::DeleteString(int index) {
    QComboBox* c = Combo(m_pWidget);
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    c->removeItem(index);
    return c->count();
}

void CComboBox::ResetContent() {
    if (QComboBox* c = Combo(m_pWidget)) c->clear();
}

int CComboBox::GetCount() const {
    QComboBox* c = Combo(m_pWidget);
    return c ? c->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
    QComboBox* c = Combo(m_pWidget);
    return c ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    QComboBox* c = Combo(m_pWidget);
    if (!c) return CB_ERR;
    // SetCurSel(-1) clears the selection and still returns CB_ERR.
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    return index;
}

int CComboBox::GetLBText(int index, CString& text) const {
    QComboBox* c = Combo(m_pWidget);
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    text = CString(c->itemText(index).toStdWString());
    return text.GetLength();
}

int CComboBox::GetLBTextLen(int index) const {
    CString t;
    return GetLBText(index, t);
}

int CComboBox::SetItemData(int index, std::uintptr_t data) {
    QComboBox* c = Combo(m_pWidget);
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    c->setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
    return 0;
}

std::uintptr_t CComboBox::GetItemData(int index) const {
    QComboBox* c = Combo(m_pWidget);
    // The error is -1 cast to unsigned, all bits set; a valid item without data gives 0.
    if (!c || index < 0 || index >= c->count()) return static_cast<std::uintptr_t>(CB_ERR);
    return static_cast<std::uintptr_t>(c->itemData(index, kDataRole).toULongLong());
}

int CComboBox::FindStringExact(int startAfter, std::wstring_view text) const {
    QComboBox* c = Combo(m_pWidget);
    if (!c) return CB_ERR;
    const int n = c->count();
    for (int k = 1; k <= n; ++k) {
        // Starts after the given item and wraps, testing that item last: with 3 items, 0 visits 1,
        // 2, 0 and -1 visits 0, 1, 2. An empty box never enters the loop, so there is no division
        // by zero.
        int i = (startAfter + k) % n;
        if (i < 0) i += n;
        if (c->itemText(i).compare(Q(text), Qt::CaseInsensitive) == 0) return i;
    }
    return CB_ERR;
}

CString CComboBox::GetWindowText() const {
    QComboBox* c = Combo(m_pWidget);
    return c ? CString(c->currentText().toStdWString()) : CString();
}
