#pragma once
// The platform's file open and save dialog, with a filter in the form "Text (*.ext)|*.ext||".
// Tests answer it through a hook in place of the platform dialog.
#include "platform/mfc/CDialog.h"

#include <functional>
#include <optional>

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const wchar_t* defaultExt = nullptr, const wchar_t* fileName = nullptr, DWORD flags = 0,
                const wchar_t* filter = nullptr, CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
    // IDOK with the chosen path, else IDCANCEL. A save dialog adds the default extension to a
    // name without one.
    INT_PTR DoModal();
    // The chosen path; its file name with extension; its extension without the dot; its file
    // name without extension. Empty before a path was chosen.
    CString GetPathName() const { return m_strPath; }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    // The folder the dialog opens in (the platform dialog's last folder when empty).
    void SetInitialDir(std::wstring folder) { m_strInitialDir = std::move(folder); }
    const std::wstring& GetInitialDir() const { return m_strInitialDir; }
    // The filter in the form the platform dialog takes.
    static QString QtFilter(std::wstring_view filter);

    // While set, the file dialogs ask the hook instead of showing the platform dialog: a path
    // is what the user chose, nullopt a cancel. An empty hook restores the platform dialog.
    using AnswerHook = std::function<std::optional<std::wstring>(const CFileDialog& dialog)>;
    static void SetAnswerHook(AnswerHook hook);
    bool IsOpenDialog() const { return m_bOpen; }
    const std::wstring& GetFilter() const { return m_strFilter; }
    DWORD GetFlags() const { return m_dwFlags; }
    const std::wstring& GetInitialFileName() const { return m_strFileName; }

private:
    std::optional<std::wstring> AskPlatformDialog() const;
    std::wstring WithDefaultExt(const std::wstring& path) const;

    bool m_bOpen;
    std::wstring m_strDefExt;
    std::wstring m_strFileName;
    DWORD m_dwFlags;
    std::wstring m_strFilter;
    std::wstring m_strInitialDir;
    CWnd* m_pParent;
    CString m_strPath;
};
