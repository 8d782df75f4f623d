/*
 * Checks a web address and starts a program that shows it. OpenPage refuses a bad address with a
 * log line, then calls the replacement opener if one is set, else xdg-open through
 * StartPageOpener. That function starts the program directly for an ordinary user; for root it
 * goes through setpriv, using the user id that sudo left in the environment. The replacement
 * opener is the one piece of shared state and is read and written under OpenerLock.
 */
#include "platform/win32/PageOpener.h"

#include "platform/win32/Format.h"
#include "platform/win32/PlatformLog.h"
#include "platform/win32/TextCodec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace shell {
namespace {

constexpr const char* kXdgOpen = "/usr/bin/xdg-open";
// Changes user, group and supplementary groups, then runs the program: no shell, fixed options.
constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kUserPath = "PATH=/usr/local/bin:/usr/bin:/bin";

// The lock and the slot are local statics, so they are constructed on first use and work even when
// called during static initialisation.
std::mutex& OpenerLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const PageOpener>& OpenerSlot() {
    static std::shared_ptr<const PageOpener> opener;
    return opener;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Control characters (C0, DEL, C1) and the blanks of Unicode: none belongs in an address.
bool IsBlankOrControl(wchar_t c) {
    if (c <= L' ' || (c >= 0x7F && c <= 0xA0)) return true;
    switch (c) {
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200B;
    }
}

// The host of an authority ("user@host:port", "[v6]:port").
std::wstring_view HostOf(std::wstring_view authority) {
    // The last @ ends the user part, so a@b@host gives host.
    if (size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == L'[') {
        // The colons of a v6 address are no port mark: [::1]:80 gives ::1. Without the closing
        // bracket the host counts as empty, and the address is refused.
        const size_t close = authority.find(L']');
        return close == std::wstring_view::npos ? std::wstring_view() : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(L':'));
}

void LogNotOpened(std::wstring_view why) { platformlog::Write(0, L"page not opened: " + std::wstring(why)); }

// The child that stands for a failed start: pid stays 0 and exitStatus has no shared state, so
// callers must look at error before waiting on it.
process::Child Failed(int error) {
    process::Child child;
    child.error = error;
    return child;
}

// A decimal id as sudo writes it; false for anything else and for root's 0.
bool ParseUserId(const char* text, unsigned& id) {
    if (!text || !*text) return false;
    unsigned long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + unsigned(*p - '0');
        // Checking after each digit keeps value small enough that the next multiplication cannot
        // overflow. UINT_MAX itself is refused too: as a uid_t it is -1, which the set-id calls
        // take as "leave unchanged".
        if (value >= UINT_MAX) return false;
    }
    id = static_cast<unsigned>(value);
    return id != 0;
}

struct DesktopUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
};

// The user who started us with sudo; false with the reason when there is none to open as.
bool FindDesktopUser(DesktopUser& user, std::string& why) {
    unsigned uid = 0, gid = 0;
    if (!ParseUserId(std::getenv("SUDO_UID"), uid)) {
        why = "running as root without a desktop user (SUDO_UID)";
        return false;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown id is no error for getpwuid_r: it returns 0 and leaves found null, so both are
    // tested.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        why = "SUDO_UID " + std::to_string(uid) + " names no user";
        return false;
    }
    user.uid = found->pw_uid;
    // A missing, malformed or zero SUDO_GID falls back to the user's primary group.
    user.gid = ParseUserId(std::getenv("SUDO_GID"), gid) ? gid : found->pw_gid;
    // The entry's texts lie in the local buffer, so they are copied into strings before it goes.
    user.name = found->pw_name;
    user.home = found->pw_dir;
    return true;
}

// Replaces the whole environment of the child, so nothing else that root has set reaches the
// user's program.
std::vector<std::string> UserEnvironment(const DesktopUser& user) {
    std::vector<std::string> env{"HOME=" + user.home, "USER=" + user.name, "LOGNAME=" + user.name, kUserPath};
    for (const char* name : {"DISPLAY", "XAUTHORITY"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

// setpriv reports a program it cannot run only after the switch: look before.
int CheckRunnable(const std::string& program) {
    struct stat st{};
    if (::stat(program.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode) || !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return EACCES;
    return 0;
}

process::Child StartAsDesktopUser(const std::string& program, const std::string& address) {
    DesktopUser user;
    std::string why;
    if (!FindDesktopUser(user, why)) {
        LogNotOpened(text::FromUtf8(why));
        return Failed(EPERM);
    }
    // Start would only notice a failure of setpriv itself, so the program is checked and its
    // failure logged here.
    if (int error = CheckRunnable(program)) {
        process::LogStartFailure(program, error);
        return Failed(error);
    }
    process::Spec spec;
    spec.program = kSetpriv;
    // The "--" ends setpriv's own options, so neither program nor address can be read as one.
    // --init-groups gives the child the user's supplementary groups in place of root's.
    spec.args = {"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid), "--init-groups", "--",
                 program, address};
    spec.environment = UserEnvironment(user);
    return process::Start(spec);
}

bool OpenWithXdgOpen(std::wstring_view address) {
    return static_cast<bool>(StartPageOpener(kXdgOpen, text::ToUtf8(address)));
}

} // namespace

std::wstring WebAddressProblem(std::wstring_view address) {
    // The length of the matched prefix, 0 for neither; letter case does not matter.
    const size_t scheme = StartsWithNoCase(address, L"http://") ? 7 : StartsWithNoCase(address, L"https://") ? 8 : 0;
    if (scheme == 0) return L"not an http or https address";
    for (wchar_t c : address)
        if (IsBlankOrControl(c)) return L"a blank or control character in the address";
    const std::wstring_view rest = address.substr(scheme);
    if (HostOf(rest.substr(0, rest.find_first_of(L"/?#"))).empty()) return L"no host in the address";
    return L"";
}

std::wstring EscapeForLog(std::wstring_view address) {
    std::wstring out;
    for (wchar_t c : address) {
        // The backslash is escaped as well, so an address that spells out \x0A cannot be mistaken
        // for one holding a line feed: it shows as \x5Cx0A.
        if (c == L'\\') out += L"\\x5C";
        else if (c != L' ' && IsBlankOrControl(c)) out += FormatW(c <= 0xFF ? L"\\x%02X" : L"\\u%04X", static_cast<unsigned>(c));
        else out += c;
    }
    return out;
}

bool OpenPage(std::wstring_view address) {
    if (const std::wstring problem = WebAddressProblem(address); !problem.empty()) {
        LogNotOpened(problem + L": " + EscapeForLog(address));
        return false;
    }
    // The pointer is copied under the lock and called after its release: the opener may call
    // SetPageOpener itself, and one replaced meanwhile lives until its call returns.
    std::shared_ptr<const PageOpener> opener;
    {
        std::lock_guard lock(OpenerLock());
        opener = OpenerSlot();
    }
    return opener ? (*opener)(address) : OpenWithXdgOpen(address);
}

void SetPageOpener(PageOpener opener) {
    // An empty function is stored as null, which OpenPage takes as xdg-open.
    auto next = opener ? std::make_shared<const PageOpener>(std::move(opener)) : nullptr;
    std::lock_guard lock(OpenerLock());
    OpenerSlot() = std::move(next);
}

process::Child StartPageOpener(const std::string& program, const std::string& address) {
    // The effective id decides, since a child started directly would run with it.
    if (geteuid() == 0) return StartAsDesktopUser(program, address);
    process::Spec spec;
    spec.program = program;
    spec.args = {address};
    return process::Start(spec);
}

} // namespace shell
