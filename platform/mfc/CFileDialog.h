#pragma once
// The platform's file open and save dialog, with a filter in the form "Text (*.ext)|*.ext||".
#include "platform/mfc/CDialog.h"

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const wchar_t* defaultExt = nullptr, const wchar_t* fileName = nullptr, DWORD flags = 0,
                const wchar_t* filter = nullptr, CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
    INT_PTR DoModal();
    CString GetPathName() const { return m_strPath; }
    CString GetFileName() const;
    CString GetFileExt() const;
    // The filter in the form the platform dialog takes.
    static QString QtFilter(std::wstring_view filter);

private:
    bool m_bOpen;
    std::wstring m_strDefExt;
    std::wstring m_strFileName;
    DWORD m_dwFlags;
    std::wstring m_strFilter;
    CWnd* m_pParent;
    CString m_strPath;
};
