/*
 * Implements the address field as a frame with four small line edits and dots between them, seen
 * from outside as one control. User input goes from PartEdit to AddressHost, which clamps parts,
 * moves the focus and sends EN_CHANGE; focus moves are reported only when they cross the frame's
 * border. The CIPAddressCtrl methods read and write through GetParts and SetParts, where -1 stands
 * for a blank part. Values set by the program bypass the user-edit path, so SetParts notifies only
 * when asked to.
 */
#include "platform/mfc/CIPAddressCtrl.h"

#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolTip>

namespace {

constexpr int kParts = 4;
constexpr int kMaxPart = 255;

class AddressHost;

// One part: up to three digits.
class PartEdit : public QLineEdit {
public:
    PartEdit(AddressHost* host, int index, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    AddressHost* m_host;
    int m_index;
};

class AddressHost : public WndHost<QFrame> {
public:
    explicit AddressHost(QWidget* parent) : WndHost<QFrame>(parent) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(0);
        for (int i = 0; i < kParts; ++i) {
            if (i) row->addWidget(new QLabel(QStringLiteral("."), this));
            m_parts[i] = new PartEdit(this, i, this);
            row->addWidget(m_parts[i], 1);
        }
        // Focus given to the frame lands in the first part, as the frame itself takes no input.
        setFocusProxy(m_parts[0]);
        // focusChanged is emitted for the whole application, so FocusChanged has to filter out
        // moves that do not concern this control.
        m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
    }
    // The focus leaves the parts while QWidget's destructor runs: no longer ours to report.
    ~AddressHost() override { QObject::disconnect(m_focusWatch); }

    QLineEdit* Part(int i) const { return m_parts[i]; }
    void SetReadOnly(bool on) {
        for (PartEdit* part : m_parts) part->setReadOnly(on);
    }

    // The user changed part i: over 255 becomes 255, three digits move on, the parent is told.
    void Edited(int i) {
        QLineEdit* part = m_parts[i];
        // "300" becomes "255" with a warning and the focus stays; "192" with the cursor behind the
        // last digit moves on. The setText in Clamp does not emit textEdited, so Edited is not
        // entered again.
        if (Clamp(part)) WarnRange(part);
        else if (part->text().size() == 3 && part->cursorPosition() == 3 && i + 1 < kParts) Enter(i + 1, false);
        NotifyChange();
    }

    // Into part i and the following ones: a dotted address fills them from i; digits alone go
    // into part i at the cursor. Anything else is refused whole.
    void Paste(int i, const QString& clip) {
        const QString text = clip.trimmed();
        const QStringList pieces = text.split(QLatin1Char('.'));
        static const QRegularExpression digits(QStringLiteral("^[0-9]{0,3}$"));
        if (text.isEmpty() || pieces.size() > kParts - i || m_parts[i]->isReadOnly()) return;
        for (const QString& piece : pieces)
            if (!digits.match(piece).hasMatch()) return;
        bool clamped = false;
        if (pieces.size() == 1) {
            QLineEdit* part = m_parts[i];
            QString next = part->text();
            const int from = part->hasSelectedText() ? part->selectionStart() : part->cursorPosition();
            const int length = part->hasSelectedText() ? static_cast<int>(part->selectedText().size()) : 0;
            // Pasting "9" into "12" with the cursor at 1 gives "192"; a selection is replaced
            // instead. A result over three digits is refused.
            next.replace(from, length, text);
            if (next.size() > 3) return;
            part->setText(next);
            clamped = Clamp(part);
        } else {
            for (int k = 0; k < pieces.size(); ++k) {
                m_parts[i + k]->setText(pieces[k]);
                // Clamp stands first so that it runs for each piece; with the operands swapped, ||
                // would skip it after the first clamped one.
                clamped = Clamp(m_parts[i + k]) || clamped;
            }
        }
        if (clamped) WarnRange(m_parts[i]);
        // setText emits no textEdited, so this is the one EN_CHANGE for the whole paste.
        NotifyChange();
    }

    // Moves the focus to part i, its text selected or the cursor at its end.
    void Enter(int i, bool atEnd) {
        // Callers may pass the index after the last part; a period typed there then moves nowhere.
        if (i < 0 || i >= kParts) return;
        m_parts[i]->setFocus(Qt::OtherFocusReason);
        if (atEnd) m_parts[i]->setCursorPosition(static_cast<int>(m_parts[i]->text().size()));
        else m_parts[i]->selectAll();
    }

private:
    static bool Clamp(QLineEdit* part) {
        // A blank part stays blank instead of counting as 0.
        if (part->text().isEmpty() || part->text().toInt() <= kMaxPart) return false;
        part->setText(QString::number(kMaxPart));
        return true;
    }

    void WarnRange(QLineEdit* part) {
        QToolTip::showText(part->mapToGlobal(QPoint(0, part->height())),
                           QStringLiteral("Please specify a value between 0 and %1.").arg(kMaxPart), part);
    }

    void NotifyChange() {
        CWnd* w = Wnd();
        if (w && w->GetParent())
            w->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->GetDlgCtrlID()), EN_CHANGE),
                                        reinterpret_cast<LPARAM>(w));
    }

    // The control has the focus while one of its parts has it.
    void FocusChanged(QWidget* old, QWidget* now) {
        const bool had = old && isAncestorOf(old), has = now && isAncestorOf(now);
        CWnd* w = Wnd();
        // Moving from part 0 to part 1 has both flags true and reports nothing. Coming from
        // another widget, had is false and has is true, which gives WM_SETFOCUS.
        if (!w || had == has) return;
        if (has) w->WindowProc(WM_SETFOCUS, reinterpret_cast<WPARAM>(CWnd::FromWidget(old)), 0);
        else w->WindowProc(WM_KILLFOCUS, reinterpret_cast<WPARAM>(CWnd::FromWidget(now)), 0);
    }

    PartEdit* m_parts[kParts] = {};
    QMetaObject::Connection m_focusWatch;
};

PartEdit::PartEdit(AddressHost* host, int index, QWidget* parent) : QLineEdit(parent), m_host(host), m_index(index) {
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setMaxLength(3);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    // textEdited, not textChanged: it fires for user edits only, which keeps setText calls out of
    // Edited.
    QObject::connect(this, &QLineEdit::textEdited, [this] { m_host->Edited(m_index); });
}

void PartEdit::keyPressEvent(QKeyEvent* e) {
    const bool atStart = cursorPosition() == 0 && !hasSelectedText();
    const bool atEnd = cursorPosition() == text().size() && !hasSelectedText();
    // Handled before QLineEdit sees it, because the three-character limit would cut a dotted
    // address.
    if (e->matches(QKeySequence::Paste)) {
        m_host->Paste(m_index, QGuiApplication::clipboard()->text());
    } else if (e->key() == Qt::Key_Period) {
        // The period is consumed either way; in a blank part it does not advance, so a doubled
        // period skips nothing.
        if (!text().isEmpty()) m_host->Enter(m_index + 1, false);
    } else if ((e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Left) && atStart && m_index > 0) {
        // At the start of a part Backspace only steps back to the end of the previous one and
        // deletes nothing. In the first part the key goes to QLineEdit.
        m_host->Enter(m_index - 1, true);
    } else if (e->key() == Qt::Key_Right && atEnd && m_index + 1 < kParts) {
        m_host->Enter(m_index + 1, false);
        // Enter has selected the whole part; setting the cursor drops that selection, so Right
        // continues before the first digit.
        m_host->Part(m_index + 1)->setCursorPosition(0);
    } else {
        QLineEdit::keyPressEvent(e);
    }
}

// dynamic_cast because AddressHost has no Q_OBJECT; a null widget gives null.
AddressHost* Host(QWidget* w) { return dynamic_cast<AddressHost*>(w); }

} // namespace

QWidget* CIPAddressCtrl::CreateControlWidget(QWidget* parent, const res::DlgItem&) { return new AddressHost(parent); }

LRESULT CIPAddressCtrl::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r = CWnd::DefWindowProc(msg, wParam, lParam);
    if (msg == WM_SETFOCUS) NotifyParent(EN_SETFOCUS);
    if (msg == WM_KILLFOCUS) NotifyParent(EN_KILLFOCUS);
    return r;
}

CIPAddressCtrl::Parts CIPAddressCtrl::GetParts() const {
    Parts parts{-1, -1, -1, -1};
    if (AddressHost* host = Host(m_pWidget))
        for (int i = 0; i < kParts; ++i)
            if (!host->Part(i)->text().isEmpty()) parts[i] = host->Part(i)->text().toInt();
    return parts;
}

void CIPAddressCtrl::SetParts(const Parts& parts, bool notify) {
    AddressHost* host = Host(m_pWidget);
    if (!host) return;
    // Negative values blank the part and larger ones stop at 255, so 999 is shown as "255".
    for (int i = 0; i < kParts; ++i) host->Part(i)->setText(parts[i] < 0 ? QString() : QString::number(std::min(parts[i], kMaxPart)));
    // One notification for all four parts, sent after the last is set, so the parent never reads a
    // half-written address.
    if (notify) NotifyParent(EN_CHANGE);
}

BOOL CIPAddressCtrl::IsBlank() const {
    const Parts parts = GetParts();
    return std::all_of(parts.begin(), parts.end(), [](int p) { return p < 0; }) ? TRUE : FALSE;
}

void CIPAddressCtrl::SetReadOnly(BOOL readOnly) {
    if (AddressHost* host = Host(m_pWidget)) host->SetReadOnly(readOnly != FALSE);
}

void CIPAddressCtrl::ClearAddress() { SetParts({-1, -1, -1, -1}, true); }

int CIPAddressCtrl::GetAddress(BYTE& field0, BYTE& field1, BYTE& field2, BYTE& field3) const {
    const Parts parts = GetParts();
    // Blank parts are delivered as 0 and only the count tells them apart: 10, blank, 0, 1 gives
    // 10, 0, 0, 1 and returns 3.
    BYTE* out[kParts] = {&field0, &field1, &field2, &field3};
    int count = 0;
    for (int i = 0; i < kParts; ++i) {
        *out[i] = static_cast<BYTE>(std::max(parts[i], 0));
        if (parts[i] >= 0) ++count;
    }
    return count;
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
    BYTE b[kParts];
    const int count = GetAddress(b[0], b[1], b[2], b[3]);
    address = (DWORD{b[0]} << 24) | (DWORD{b[1]} << 16) | (DWORD{b[2]} << 8) | DWORD{b[3]};
    return count;
}

void CIPAddressCtrl::SetAddress(BYTE field0, BYTE field1, BYTE field2, BYTE field3) { SetParts({field0, field1, field2, field3}, true); }

void CIPAddressCtrl::SetAddress(DWORD address) {
    SetAddress(static_cast<BYTE>(address >> 24), static_cast<BYTE>(address >> 16), static_cast<BYTE>(address >> 8), static_cast<BYTE>(address));
}

CString CIPAddressCtrl::GetWindowText() const {
    const Parts parts = GetParts();
    std::wstring text;
    for (int i = 0; i < kParts; ++i) {
        // The dots are written even between blank parts, so a blank control yields "..." and not
        // an empty string; use IsBlank to test for that.
        if (i) text += L'.';
        if (parts[i] >= 0) text += std::to_wstring(parts[i]);
    }
    return CString(text);
}

void CIPAddressCtrl::SetWindowText(std::wstring_view text) {
    Parts parts{-1, -1, -1, -1};
    int i = 0;
    for (wchar_t c : text) {
        // i advances only on a dot, and the break at the fourth dot keeps parts[i] in range. Other
        // non-digits are skipped, so "1a2" reads as 12.
        if (c == L'.' && ++i >= kParts) break;
        if (c < L'0' || c > L'9') continue;
        const int digit = c - L'0';
        // The cap at 999 keeps long digit runs from overflowing int; SetParts then lowers the
        // value to 255.
        parts[i] = parts[i] < 0 ? digit : std::min(parts[i] * 10 + digit, 999);
    }
    // Sends no EN_CHANGE, unlike SetAddress and ClearAddress.
    SetParts(parts, false);
}
