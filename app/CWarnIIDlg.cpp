/*
 * Supplies the two button captions, falling back to language strings when the caller set none.
 */
#include "app/CWarnIIDlg.h"

#include "app/CLangHelper.h"

CWarnIIDlg::CWarnIIDlg(CWnd*, int mode) : ovMessageDlg(1018, {4093, 4094, dlgframe::kWarnIcon, true}, mode) {}

std::wstring CWarnIIDlg::OkCaption() {
    // The fallback is stored, so GetOkText returns it from then on.
    if (m_strOkText.IsEmpty()) m_strOkText = CString(CLangHelper::Text(7029));
    return m_strOkText.str();
}

std::wstring CWarnIIDlg::CancelCaption() {
    if (m_strCancelText.IsEmpty()) m_strCancelText = CString(CLangHelper::Text(7030));
    return m_strCancelText.str();
}
