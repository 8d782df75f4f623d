/*
 * Asks the user for one file to open or save and reports IDOK or IDCANCEL. DoModal moves to the UI
 * thread, gets a path from the process-wide hook if one is set, else from a QFileDialog, completes
 * it with the default extension and stores it in m_strPath. The name getters split that stored
 * path, so they describe the last successful DoModal.
 */
#include "platform/mfc/CFileDialog.h"

#include "platform/mfc/AfxUi.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace {

CFileDialog::AnswerHook g_answerHook;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
std::wstring NameOf(const std::wstring& path) { return path.substr(path.rfind(L'/') + 1); }

// A default extension may be given with its dot (".csv"), as the platform dialog takes it.
std::wstring WithoutDot(const wchar_t* ext) {
    std::wstring e = ext ? ext : L"";
    if (!e.empty() && e.front() == L'.') e.erase(0, 1);
    return e;
}

std::wstring ExtOf(const std::wstring& path) {
    // Only the name is searched, so the dot in "/data.d/report" does not count as an extension.
    const std::wstring name = NameOf(path);
    const auto dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

} // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const wchar_t* defaultExt, const wchar_t* fileName, DWORD flags,
                         const wchar_t* filter, CWnd* parent, DWORD, BOOL)
    : m_bOpen(openFileDialog != FALSE), m_strDefExt(WithoutDot(defaultExt)), m_strFileName(fileName ? fileName : L""),
      m_dwFlags(flags), m_strFilter(filter ? filter : L""), m_pParent(parent) {}

QString CFileDialog::QtFilter(std::wstring_view filter) {
    QStringList parts = QString::fromStdWString(std::wstring(filter)).split(QLatin1Char('|'));
    QStringList out;
    // "Text (*.txt)|*.txt|All|*.*||" splits into two pairs and two empty parts; the empty
    // description ends the loop, and the result is "Text (*.txt);;All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString text = parts[i];
        text.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" is every file, also those without a dot.
        for (QString& p : patterns)
            if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
        // The two-argument arg substitutes in one pass, so a "%2" inside the description stays as
        // it is.
        out << QStringLiteral("%1 (%2)").arg(text, patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

void CFileDialog::SetAnswerHook(AnswerHook hook) { g_answerHook = std::move(hook); }

INT_PTR CFileDialog::DoModal() {
    if (!AfxIsUiThread()) {
        INT_PTR r = IDCANCEL;
        // r is captured by reference and read right after, so AfxRunOnUiThread has to finish the
        // lambda before it returns.
        AfxRunOnUiThread([&] { r = DoModal(); });
        return r;
    }
    std::optional<std::wstring> chosen = g_answerHook ? g_answerHook(*this) : AskPlatformDialog();
    // A cancel leaves m_strPath untouched: a reused object keeps its earlier path.
    if (!chosen || chosen->empty()) return IDCANCEL;
    m_strPath = CString(WithDefaultExt(*chosen));
    return IDOK;
}

std::optional<std::wstring> CFileDialog::AskPlatformDialog() const {
    QFileDialog dlg(m_pParent ? m_pParent->Widget() : nullptr);
    dlg.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!m_strFilter.empty()) dlg.setNameFilter(QtFilter(m_strFilter));
    if (!m_strDefExt.empty()) dlg.setDefaultSuffix(QString::fromStdWString(m_strDefExt));
    if (!m_strInitialDir.empty()) dlg.setDirectory(QString::fromStdWString(m_strInitialDir));
    if (!m_strFileName.empty()) dlg.selectFile(QString::fromStdWString(m_strFileName));
    // Qt confirms overwriting by default, hence the negated flag.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(m_dwFlags & OFN_OVERWRITEPROMPT));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().front().toStdWString();
}

std::wstring CFileDialog::WithDefaultExt(const std::wstring& path) const {
    // An open path is returned as chosen, since a suffix would name another file. When saving with
    // "csv", "/tmp/report" becomes "/tmp/report.csv" and "/tmp/report.txt" stays.
    if (m_bOpen || m_strDefExt.empty() || !ExtOf(path).empty()) return path;
    return path + L"." + m_strDefExt;
}

CString CFileDialog::GetFileName() const { return CString(NameOf(m_strPath.str())); }

CString CFileDialog::GetFileExt() const { return CString(ExtOf(m_strPath.str())); }

CString CFileDialog::GetFileTitle() const {
    const std::wstring name = NameOf(m_strPath.str());
    // Cuts at the last dot, so "a.tar.gz" gives "a.tar"; without a dot npos keeps the whole name.
    return CString(name.substr(0, name.rfind(L'.')));
}
