/*
 * Turns two ini settings into the argument list of the TFTP server. ReadSettings loads them and
 * passes them through CheckSettings, so its caller gets either checked settings or a reason.
 * CommandLine checks nothing itself and relies on that step having come first.
 */
#include "tools/tftpd32_svc/TftpdCommand.h"

#include "platform/win32/ProfileIni.h"
#include "platform/win32/TextCodec.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <sys/stat.h>

namespace tftpd {

namespace {

// A missing key yields the empty default, so absent and blank values look alike to the checks.
std::string ReadKey(const std::wstring& ini, const wchar_t* key) {
    wchar_t buffer[260] = {};
    GetPrivateProfileStringW(L"TFTPD32", key, L"", buffer, 260, ini.c_str());
    return text::ToUtf8(buffer);
}

} // namespace

std::string CheckSettings(const Settings& s) {
    if (s.baseDirectory.empty() || s.baseDirectory.front() != '/') return "BaseDirectory is not an absolute path";
    struct stat st;
    if (stat(s.baseDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "BaseDirectory is not a folder";
    // Also through links: the whole file system is never served.
    char* real = realpath(s.baseDirectory.c_str(), nullptr);
    // A null result, meaning the path could not be resolved, counts as root, so the folder is
    // refused rather than served unchecked.
    bool root = !real || std::string(real) == "/";
    std::free(real);
    if (root) return "BaseDirectory is the root folder";
    in_addr addr;
    if (!s.localIp.empty() && inet_pton(AF_INET, s.localIp.c_str(), &addr) != 1) return "LocalIP is not an IPv4 address";
    return {};
}

std::optional<Settings> ReadSettings(const std::string& folder, std::string& error) {
    std::string iniPath = folder + "/" + kIniFile;
    struct stat st;
    if (stat(iniPath.c_str(), &st) != 0) {
        error = iniPath + " is missing";
        return std::nullopt;
    }
    std::wstring ini = text::FromUtf8(iniPath);
    Settings s{ReadKey(ini, L"BaseDirectory"), ReadKey(ini, L"LocalIP")};
    error = CheckSettings(s);
    if (!error.empty()) return std::nullopt;
    return s;
}

std::vector<std::string> CommandLine(const Settings& s, const std::string& ruleFile) {
    std::string address = (s.localIp.empty() ? std::string("0.0.0.0") : s.localIp) + ":69";
    // The folder must stay last, as the operand that --secure makes the server's root.
    return {kServer, "--foreground", "--listen", "--ipv4", "--address", address, "--secure",
            "--map-file", ruleFile, s.baseDirectory};
}

} // namespace tftpd
