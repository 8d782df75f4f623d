#pragma once
// The display-language table: the installed languages in memory, the current one, the import of
// language files and the text lookups of string ids 7001 to 7279 (built-in English otherwise).
//
// A language's position is a handle that stays valid while its language is loaded. Handles are
// never reused and never take the small values the dialogs use as markers (0 to 0xFFFF).
#include "app/CFHandle.h"
#include "platform/mfc/CStringList.h"
#include "platform/mfc/WinStyles.h"
#include "platform/win32/Format.h"
#include "platform/win32/FormatMessageText.h"
#include "res/BuiltinStrings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLangHelper {
public:
    // section: the saved `Section` setting, read each time the languages are loaded.
    explicit CLangHelper(std::function<std::wstring()> section = {});
    ~CLangHelper();
    CLangHelper(const CLangHelper&) = delete;
    CLangHelper& operator=(const CLangHelper&) = delete;

    // The language table in use (the application's), or null.
    static CLangHelper* Active();
    // GetString of the active table, or the built-in text without one.
    static std::wstring Text(UINT id);
    // The built-in text of an id from 7001 to 7279; empty otherwise.
    static std::wstring BuiltinText(UINT id);
    // FormatString and FormatMessageString of the active table, or of the built-in texts without one.
    template <class... A> static std::wstring TextFormat(UINT id, const A&... args);
    template <class... A> static std::wstring TextFormatMessage(UINT id, const A&... args);

    void LoadAll();
    void LoadFile(const std::wstring& path);
    int Select(const std::wstring& name);
    int HasLanguage(const std::wstring& name) const;
    std::wstring GetString(UINT id) const;
    template <class... A> std::wstring FormatString(UINT id, const A&... args) const;
    template <class... A> std::wstring FormatMessageString(UINT id, const A&... args) const;
    static int GetFileEncoding(const std::wstring& path);
    // Failures are shown: 7195 for a file it cannot read, 7196 for a name or copy that fails.
    void ImportUnicode(const std::wstring& path);
    int ImportUtf8(const std::wstring& path);
    int ConvertAndInstall(const std::wstring& folder, const CStringList* lines);
    void RemoveAll();

    POSITION GetCurrentLanguagePos() const { return m_posCurrent; }
    POSITION GetHeadPosition() const;
    // The language at pos, and pos moved to the next one (null at the end).
    const CStringList* GetNext(POSITION& pos) const;
    // The language of a handle; null for a handle whose language is gone.
    const CStringList* GetAt(POSITION pos) const;
    int GetCount() const { return static_cast<int>(m_lstLanguage.size()); }

    // Folders: the data folder's "language" folder and the path of a language's file there.
    static std::wstring LanguageFolder();
    // A language name may become a file name only without path separators, "..", control
    // characters and when not empty; the path is empty for any other name.
    static bool IsSafeLanguageName(std::wstring_view name);
    static std::wstring LanguageFilePath(std::wstring_view name);
    // The language name of a first line: after the first "[" up to the last "]".
    static std::wstring NameFromFirstLine(std::wstring_view line);
    // "\n", "\r", "\\", "\t" and two double quotes undone, in that order.
    static std::wstring UndoEscapes(std::wstring text);

private:
    struct Language {
        POSITION handle;
        std::unique_ptr<CStringList> texts;
    };
    // The 280 elements of a language file; null when it is not a language.
    static std::unique_ptr<CStringList> ReadLanguage(const std::wstring& path);
    std::vector<Language>::const_iterator Find(POSITION pos) const;
    POSITION NextHandle();
    std::wstring CurrentText(UINT id) const;
    void WarnImport(UINT messageId, std::wstring_view name);

    std::vector<Language> m_lstLanguage;
    POSITION m_posCurrent = nullptr;
    CFHandle m_fhRead;
    CFHandle m_fhWrite;
    std::function<std::wstring()> m_getSection;
    std::uintptr_t m_nextHandle = 0x10000;
};

template <class... A> std::wstring CLangHelper::FormatString(UINT id, const A&... args) const {
    if (id < res::kFirstStringId || id > res::kLastStringId) return {};
    std::wstring text = CurrentText(id);
    std::wstring out;
    if (!text.empty()) {
        out = FormatW(text, args...);
        if (out.size() > 259) out.resize(259);
    }
    if (out.empty()) out = FormatW(BuiltinText(id), args...);
    return out;
}

template <class... A> std::wstring CLangHelper::FormatMessageString(UINT id, const A&... args) const {
    if (id < res::kFirstStringId || id > res::kLastStringId) return {};
    std::wstring text = CurrentText(id);
    std::wstring out = text.empty() ? std::wstring() : FormatMessageW(text, args...);
    if (out.empty()) out = FormatMessageW(BuiltinText(id), args...);
    return out;
}

template <class... A> std::wstring CLangHelper::TextFormat(UINT id, const A&... args) {
    if (CLangHelper* lang = Active()) return lang->FormatString(id, args...);
    return FormatW(BuiltinText(id), args...);
}

template <class... A> std::wstring CLangHelper::TextFormatMessage(UINT id, const A&... args) {
    if (CLangHelper* lang = Active()) return lang->FormatMessageString(id, args...);
    return FormatMessageW(BuiltinText(id), args...);
}
