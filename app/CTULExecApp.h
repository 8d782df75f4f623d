#pragma once
// The application object. So far it holds the settings store and the program's version;
// start-up and shut-down join it with the user interface.
#include "core/runtime/ovAppCore.h"
#include "platform/win32/Registry.h"

#include <string>

class CTULExecApp : public ovAppCore {
public:
    CTULExecApp() = default;
    ~CTULExecApp() override;

    // The program file's version into m_nVerMajor .. m_nVerRevision.
    void ReadOwnVersion();
    bool IsSameVersion(DWORD major, DWORD minor, DWORD build) const;

    // The data folder (application data + "TUL") and the settings fallback file in it.
    static std::wstring GetDataFolder();
    static std::wstring GetIniPath();

    // Opens (or makes) the settings keys, falling back to "tul.ini" per section, and writes
    // the defaults. Once, after the data folder has been made.
    void LoadSettings();
    // Flushes and closes the keys that are open: GUI, Setting, then the root.
    void CloseSettings();

    std::wstring GetCtrlListColumns();
    std::wstring GetEtag();
    int GetStarted();
    std::wstring GetAdapter();
    std::wstring GetFwInfoUpdate();
    DWORD GetMinLocator();
    std::wstring GetSection();

    void SetCtrlListColumns(const std::wstring& text);
    void SetEtag(const std::wstring& text);
    void SetStarted(DWORD value);
    void SetAdapter(const std::wstring& text);
    void SetFwInfoUpdate(const std::wstring& text);
    void SetMinLocator(DWORD value);
    void SetSection(const std::wstring& text);
    void SetLanguage(const std::wstring& text);

private:
    std::wstring ReadText(HKEY key, const wchar_t* section, const wchar_t* name);
    void WriteText(HKEY key, const wchar_t* section, const wchar_t* name, const std::wstring& text);
    void WriteNumber(HKEY key, const wchar_t* section, const wchar_t* name, DWORD value);
    std::wstring VersionText() const;
    void RecordVersion();
    void WriteSettingDefaults();

    HKEY m_hKeyRoot = nullptr;
    HKEY m_hKeyGUI = nullptr;
    HKEY m_hKeySetting = nullptr;
    DWORD m_nVerMajor = 0;
    DWORD m_nVerMinor = 0;
    DWORD m_nVerBuild = 0;
    DWORD m_nVerRevision = 0;
};
