#include "platform/mfc/CFileDialog.h"

#include "platform/mfc/AfxUi.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

CFileDialog::CFileDialog(BOOL openFileDialog, const wchar_t* defaultExt, const wchar_t* fileName, DWORD flags,
                         const wchar_t* filter, CWnd* parent, DWORD, BOOL)
    : m_bOpen(openFileDialog != FALSE), m_strDefExt(defaultExt ? defaultExt : L""), m_strFileName(fileName ? fileName : L""),
      m_dwFlags(flags), m_strFilter(filter ? filter : L""), m_pParent(parent) {}

QString CFileDialog::QtFilter(std::wstring_view filter) {
    QStringList parts = QString::fromStdWString(std::wstring(filter)).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString text = parts[i];
        text.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(text, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

INT_PTR CFileDialog::DoModal() {
    if (!AfxIsUiThread()) {
        INT_PTR r = IDCANCEL;
        AfxRunOnUiThread([&] { r = DoModal(); });
        return r;
    }
    QFileDialog dlg(m_pParent ? m_pParent->Widget() : nullptr);
    dlg.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!m_strFilter.empty()) dlg.setNameFilter(QtFilter(m_strFilter));
    if (!m_strDefExt.empty()) dlg.setDefaultSuffix(QString::fromStdWString(m_strDefExt));
    if (!m_strFileName.empty()) dlg.selectFile(QString::fromStdWString(m_strFileName));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(m_dwFlags & OFN_OVERWRITEPROMPT));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return IDCANCEL;
    m_strPath = CString(dlg.selectedFiles().front().toStdWString());
    return IDOK;
}

CString CFileDialog::GetFileName() const { return CString(QFileInfo(QString::fromStdWString(m_strPath.str())).fileName().toStdWString()); }

CString CFileDialog::GetFileExt() const { return CString(QFileInfo(QString::fromStdWString(m_strPath.str())).suffix().toStdWString()); }
