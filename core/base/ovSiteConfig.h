#pragma once
// The values this installation chooses: the ODP group address, the password-security key and
// IV texts, the salted-token constant, the factory default password, the exempt address prefix,
// the update and firmware-list hosts, the CA file and the pages the dialogs link to.
//
// They are read from one file readable by the program's user only: $TUL_CONFIG, else
// /etc/tul/tul.conf. Format: UTF-8 INI ([Section], Key=Value, '#' or ';' comments). The file
// is not in the data folder, which the TFTP service serves.
#include <string>
#include <string_view>
#include <vector>

class ovSiteConfig {
public:
    // The configuration of this process, read on first use.
    static const ovSiteConfig& Get();
    // Reads the file again (tests point $TUL_CONFIG elsewhere first).
    static void Reload();
    static std::string DefaultPath();

    explicit ovSiteConfig(const std::string& path);

    // The value, or def when the key is absent (section and key match without case).
    std::wstring Value(std::wstring_view section, std::wstring_view key, std::wstring_view def = L"") const;
    bool Loaded() const { return m_loaded; }
    const std::string& Path() const { return m_path; }

private:
    struct Entry {
        std::wstring section, key, value;
    };
    std::string m_path;
    bool m_loaded = false;
    std::vector<Entry> m_entries;
};
