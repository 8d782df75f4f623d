#pragma once
// The command line of the TFTP server the service runs: Debian's in.tftpd in the foreground,
// bound to "LocalIP" port 69, serving "BaseDirectory" (section "TFTPD32" of "tftpd32.ini")
// read-only: chrooted, no file created, every write refused by the rule file.
#include <optional>
#include <string>
#include <vector>

namespace tftpd {

inline constexpr char kServer[] = "/usr/sbin/in.tftpd";
inline constexpr char kRuleFile[] = "tftpd32_svc.map";
inline constexpr char kIniFile[] = "tftpd32.ini";

struct Settings {
    std::string baseDirectory; // absolute folder
    std::string localIp;       // dotted IPv4; empty: every local address
};

// Reads and checks the settings of the ini file in `folder`; the reason in `error` when refused.
std::optional<Settings> ReadSettings(const std::string& folder, std::string& error);
// Checks a folder and address as the server may take them; empty when fine, else the reason.
std::string CheckSettings(const Settings& settings);
// The argument list (argv[0] first) for in.tftpd.
std::vector<std::string> CommandLine(const Settings& settings, const std::string& ruleFile);

} // namespace tftpd
