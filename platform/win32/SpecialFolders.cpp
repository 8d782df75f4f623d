/*
 * Works out the per-user, temporary and program folders from environment variables, the password
 * database and /proc, and returns them as wide text. Paths stay in bytes until the last step,
 * where they are decoded as UTF-8.
 */
#include "platform/win32/SpecialFolders.h"

#include "platform/win32/TextCodec.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

// A relative path would depend on the current folder, so it counts as unset.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

// Stops at one character, so "/" stays "/".
std::string StripTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry gives 0 with a null result, so both are tested. The strings lie in
    // the local buffer and are copied by the return.
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

} // namespace

std::wstring GetAppDataFolder() {
    std::string folder = AbsoluteEnv("XDG_DATA_HOME");
    if (folder.empty()) folder = StripTrailingSlash(HomeFolder()) + "/.local/share";
    folder = StripTrailingSlash(folder);
    std::error_code ec;
    // A failure is ignored; the path is returned all the same.
    std::filesystem::create_directories(folder, ec);
    return text::FromUtf8(folder);
}

std::wstring GetProfileFolder() { return text::FromUtf8(StripTrailingSlash(HomeFolder())); }

std::wstring GetTempFolder() {
    std::string folder = AbsoluteEnv("TMPDIR");
    return text::FromUtf8(folder.empty() ? std::string("/tmp") : StripTrailingSlash(folder));
}

std::wstring GetProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Callers get an empty string when the link cannot be read.
    if (ec) return std::wstring();
    return text::FromUtf8(exe.parent_path().string());
}
