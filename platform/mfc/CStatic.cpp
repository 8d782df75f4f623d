/*
 * Shows static text in a QLabel and reports clicks to the parent window. CreateControlWidget turns
 * the style bits into alignment and wrapping. With SS_NOTIFY, StaticHost turns a left button
 * release into a WM_COMMAND carrying STN_CLICKED.
 */
#include "platform/mfc/CStatic.h"

#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QLabel>

namespace {

class StaticHost : public WndHost<QLabel> {
public:
    explicit StaticHost(QWidget* parent) : WndHost<QLabel>(parent) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        WndHost<QLabel>::mouseReleaseEvent(e);
        // Looked up after the base handler has run; it may be null.
        CWnd* w = Wnd();
        if (w && (w->GetStyle() & SS_NOTIFY) && e->button() == Qt::LeftButton && w->GetParent())
            w->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->GetDlgCtrlID()), STN_CLICKED),
                                        reinterpret_cast<LPARAM>(w));
    }
};

} // namespace

QWidget* CStatic::CreateControlWidget(QWidget* parent, const res::DlgItem& item) {
    auto* label = new StaticHost(parent);
    label->setTextFormat(Qt::PlainText);
    Qt::Alignment h = (item.style & 3) == SS_CENTER ? Qt::AlignHCenter : (item.style & 3) == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    // The low four bits are compared as one value, not as flags. A one-line static is centred
    // vertically and does not wrap.
    bool oneLine = (item.style & SS_CENTERIMAGE) || (item.style & 0x0F) == SS_LEFTNOWORDWRAP;
    label->setAlignment(h | (oneLine ? Qt::AlignVCenter : Qt::AlignTop));
    label->setWordWrap(!oneLine);
    return label;
}

void CStatic::SetWindowText(std::wstring_view text) {
    if (auto* label = qobject_cast<QLabel*>(m_pWidget.data())) label->setText(QString::fromStdWString(std::wstring(text)));
}

CString CStatic::GetWindowText() const {
    auto* label = qobject_cast<QLabel*>(m_pWidget.data());
    return label ? CString(label->text().toStdWString()) : CString();
}
