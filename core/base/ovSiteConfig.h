#pragma once
// The values this installation chooses: the ODP group address, the password-security key and
// IV texts, the salted-token constant, the factory default password, the exempt address prefix,
// the update and firmware-list hosts, the CA file and the pages the dialogs link to.
//
// They are read from one file readable by the program's user only: $TUL_CONFIG, else
// /etc/tul/tul.conf. Format: UTF-8 INI ([Section], Key=Value, '#' or ';' comments). The file
// is not in the data folder, which the TFTP service serves. A file that is missing, empty,
// unreadable, larger than 1 MiB, open to other users or owned by someone other than root or
// the program's user is refused: none of its values is used.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ovSiteConfig {
public:
    static constexpr std::size_t kMaxFileBytes = 1 << 20;
    static constexpr std::size_t kTokenConstantChars = 5;

    // The configuration of this process, read on first use.
    static const ovSiteConfig& Get();
    // Reads the file again (tests point $TUL_CONFIG elsewhere first).
    static void Reload();
    static std::string DefaultPath();
    // For the program's entry, before it opens an adapter: reads the file and, when it is
    // refused, says why on stderr and in the log; false then, and the program ends.
    static bool CheckAtStartup();

    explicit ovSiteConfig(const std::string& path);
    // The values of a file's bytes, without the file checks (path only names it in log lines).
    static ovSiteConfig FromBytes(const std::string& path, std::string_view bytes);

    // The value, or def when the key is absent (section and key match without case).
    std::wstring Value(std::wstring_view section, std::wstring_view key, std::wstring_view def = L"") const;
    bool Loaded() const { return m_loaded; }
    const std::string& Path() const { return m_path; }
    // Why the file was refused; empty when it was read.
    const std::wstring& Refusal() const { return m_refusal; }

    // [Security] TokenConstant: exactly 5 printable ASCII characters, else nothing (a level-0
    // line at load names the key).
    const std::optional<std::string>& TokenConstant() const { return m_tokenConstant; }
    // [Poller] ExemptPrefix: three hex pairs joined by ':' or '-'; nothing when absent or
    // malformed (a malformed one is logged at load).
    const std::optional<std::array<std::uint8_t, 3>>& ExemptPrefix() const { return m_exemptPrefix; }
    std::wstring UpdateHost() const { return Value(L"Hosts", L"UpdateHost"); }
    std::wstring FirmwareHost() const { return Value(L"Hosts", L"FirmwareHost"); }
    // The CA bundle of HTTPS connections; empty for the system's.
    std::wstring CaFile() const { return Value(L"Hosts", L"CaFile"); }
    std::wstring DownloadPage() const { return Value(L"Links", L"DownloadPage"); }
    std::wstring ApWizardPage() const { return Value(L"Links", L"ApWizardPage"); }
    // [Update] InstallerPublicKey as it stands.
    std::wstring InstallerPublicKey() const { return Value(L"Update", L"InstallerPublicKey"); }

    // count hex pairs joined by one separator, ':' or '-' throughout ("03:00:5e"), into out.
    static bool ParseHexPairs(std::wstring_view text, std::uint8_t* out, std::size_t count);

private:
    struct Entry {
        std::wstring section, key, value;
    };
    ovSiteConfig() = default;
    void Refuse(std::wstring why);
    void ParseBytes(std::string_view bytes);
    void CheckValues();

    std::string m_path;
    bool m_loaded = false;
    std::wstring m_refusal;
    std::vector<Entry> m_entries;
    std::optional<std::string> m_tokenConstant;
    std::optional<std::array<std::uint8_t, 3>> m_exemptPrefix;
};
