/*
 * Reads the site's settings file into a list of section, key and value entries, after checking
 * that the file is a regular one, closed to other users and not too large. The constructor runs
 * ReadChecked, ParseBytes and CheckValues in that order; a failure in reading, or a file with no
 * entries, ends in Refuse, which keeps the reason and leaves no entries. Get and Reload share
 * g_configs under g_lock, and the newest element is the current configuration. Value looks entries
 * up on demand, while the token constant and the exempt prefix are checked once and stored.
 */
#include "core/base/ovSiteConfig.h"

#include "core/base/TulLog.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/Format.h"
#include "platform/win32/TextCodec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_lock;
// Every configuration read stays alive: references handed out earlier never dangle.
std::vector<std::unique_ptr<ovSiteConfig>> g_configs;

// Strips the carriage return too, so files with CRLF line ends parse like those with LF. A blank
// line comes back empty.
std::wstring Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == L' ' || s[b] == L'\t' || s[b] == L'\r')) ++b;
    while (e > b && (s[e - 1] == L' ' || s[e - 1] == L'\t' || s[e - 1] == L'\r')) --e;
    return std::wstring(s.substr(b, e - b));
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

bool IsPrintableAscii(std::wstring_view s) {
    for (wchar_t c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// The mask drops the file type bits: 0100640 is shown as 0640.
std::wstring ModeText(mode_t mode) { return FormatW(L"%04o", static_cast<unsigned>(mode & 07777)); }

// The whole file through one descriptor, so the checks and the read see the same file.
// Empty with the reason set when it cannot be used.
std::optional<std::string> ReadChecked(const std::string& path, std::wstring* why) {
    // The caller passes an empty *why: any text in it after the read discards the bytes.
    const std::wstring name = text::FromUtf8(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file check
    // below then turns it down.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *why = errno == ENOENT ? FormatW(L"%s is missing", name)
                               : FormatW(L"%s cannot be read: %S", name, std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> bytes;
    const std::wstring tooLarge =
        FormatW(L"%s is larger than %u bytes", name, static_cast<unsigned>(ovSiteConfig::kMaxFileBytes));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = FormatW(L"%s is not a regular file", name);
    } else if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) {
        *why = FormatW(L"%s can be read or written by other users (mode %s); it holds the device secrets and must "
                       L"be readable by its owner only (chmod 600)",
                       name, ModeText(st.st_mode));
    } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        *why = FormatW(L"%s (mode %s) belongs to user %u, neither root nor the user running the program", name,
                       ModeText(st.st_mode), static_cast<unsigned>(st.st_uid));
    } else if (static_cast<std::size_t>(st.st_size) > ovSiteConfig::kMaxFileBytes) {
        *why = tooLarge;
    } else {
        int error = 0;
        // The size is tested again after reading, since the file can grow after fstat.
        bytes = atomicfile::ReadFd(fd, &error);
        if (!bytes)
            *why = FormatW(L"%s cannot be read: %S", name, std::strerror(error));
        else if (bytes->size() > ovSiteConfig::kMaxFileBytes)
            *why = tooLarge;
        if (!why->empty()) bytes.reset();
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::string ovSiteConfig::DefaultPath() {
    const char* env = std::getenv("TUL_CONFIG");
    // A variable that is set but empty counts as unset.
    return env && *env ? env : "/etc/tul/tul.conf";
}

// The first call reads the file while holding g_lock. That mutex is not recursive, so nothing the
// constructor runs may call Get or Reload.
const ovSiteConfig& ovSiteConfig::Get() {
    std::lock_guard lock(g_lock);
    if (g_configs.empty()) g_configs.push_back(std::make_unique<ovSiteConfig>(DefaultPath()));
    return *g_configs.back();
}

void ovSiteConfig::Reload() {
    // Built before the lock is taken, so callers of Get do not wait for the file. A refused file
    // becomes the current configuration as well, with no entries.
    auto next = std::make_unique<ovSiteConfig>(DefaultPath());
    std::lock_guard lock(g_lock);
    g_configs.push_back(std::move(next));
}

bool ovSiteConfig::CheckAtStartup() {
    const ovSiteConfig& config = Get();
    if (config.m_refusal.empty()) return true;
    // Written to stderr as well, because TulLog does nothing while no logger is registered.
    std::fprintf(stderr, "TUL: site configuration refused: %s\n", text::ToUtf8(config.m_refusal).c_str());
    TulLog(0, L"site configuration refused: %s", config.m_refusal);
    return false;
}

ovSiteConfig::ovSiteConfig(const std::string& path) : m_path(path) {
    std::wstring why;
    std::optional<std::string> bytes = ReadChecked(path, &why);
    if (bytes) ParseBytes(*bytes);
    // Entries are what count: a file holding only comments or section headings is also reported as
    // empty.
    if (bytes && m_entries.empty()) why = FormatW(L"%s is empty", text::FromUtf8(path));
    if (!why.empty()) {
        Refuse(std::move(why));
        return;
    }
    m_loaded = true;
    CheckValues();
}

// Parses bytes already in memory, without the file checks and without refusing an empty result.
// Input past kMaxFileBytes is cut off, not rejected.
ovSiteConfig ovSiteConfig::FromBytes(const std::string& path, std::string_view bytes) {
    ovSiteConfig config;
    config.m_path = path;
    config.ParseBytes(bytes.substr(0, kMaxFileBytes));
    config.m_loaded = true;
    config.CheckValues();
    return config;
}

void ovSiteConfig::Refuse(std::wstring why) {
    m_refusal = std::move(why);
    m_entries.clear();
}

void ovSiteConfig::ParseBytes(std::string_view bytes) {
    // A UTF-8 byte order mark would otherwise stick to the first line and hide its section heading
    // or key.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::wstring content = text::FromUtf8(bytes);
    std::wstring section;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find(L'\n', start);
        if (end == std::wstring::npos) end = content.size();
        std::wstring line = Trim(std::wstring_view(content).substr(start, end - start));
        // Advanced before the checks below, so their continue statements cannot repeat the same
        // line.
        start = end + 1;
        if (line.empty() || line[0] == L'#' || line[0] == L';') continue;
        // The two tests need different characters, so the line has at least two and size() - 2
        // cannot wrap.
        if (line.front() == L'[' && line.back() == L']') {
            section = Trim(std::wstring_view(line).substr(1, line.size() - 2));
            continue;
        }
        // The first = splits the line, so a value may contain more of them. Keys ahead of any
        // heading get an empty section.
        size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        m_entries.push_back({section, Trim(std::wstring_view(line).substr(0, eq)),
                             Trim(std::wstring_view(line).substr(eq + 1))});
    }
}

// The values whose form the devices or the poller rely on, checked once.
void ovSiteConfig::CheckValues() {
    const std::wstring token = Value(L"Security", L"TokenConstant");
    // Printable ASCII takes one byte per character in UTF-8, so the stored constant is exactly
    // kTokenConstantChars bytes long. A missing key fails the length test and is logged too.
    if (token.size() == kTokenConstantChars && IsPrintableAscii(token))
        m_tokenConstant = text::ToUtf8(token);
    else
        TulLog(0,
               L"[Security] TokenConstant in %s must be exactly %d printable ASCII characters; no salted credential "
               L"is made (security modes 1 to 3 send nothing)",
               text::FromUtf8(m_path), static_cast<int>(kTokenConstantChars));

    const std::wstring prefix = Value(L"Poller", L"ExemptPrefix");
    std::array<std::uint8_t, 3> bytes{};
    // A missing or empty prefix is accepted silently; only a malformed one is logged.
    if (ParseHexPairs(prefix, bytes.data(), bytes.size()))
        m_exemptPrefix = bytes;
    else if (!prefix.empty())
        TulLog(1, L"[Poller] ExemptPrefix \"%s\" in %s is not three hex pairs such as 00:1a:2b; no device is exempt",
               prefix, text::FromUtf8(m_path));
}

std::wstring ovSiteConfig::Value(std::wstring_view section, std::wstring_view key, std::wstring_view def) const {
    // Searched from the end, so the last of several equal keys wins. A key present with an empty
    // value returns that empty value, not def.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (text::EqualsNoCase(it->section, section) && text::EqualsNoCase(it->key, key)) return it->value;
    return std::wstring(def);
}

// Accepts exactly count pairs joined by one kind of separator, : or -. Three pairs need 3 * 3 - 1
// = 8 characters, as in 00:1a:2b, where 1a becomes 1 * 16 + 10 = 26.
bool ovSiteConfig::ParseHexPairs(std::wstring_view text, std::uint8_t* out, std::size_t count) {
    if (count == 0 || text.size() != count * 3 - 1) return false;
    const wchar_t separator = count > 1 ? text[2] : 0;
    if (count > 1 && separator != L':' && separator != L'-') return false;
    // Collected here first, so out stays untouched when a later pair is bad.
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * 3;
        if (i > 0 && text[at - 1] != separator) return false;
        int hi = HexDigit(text[at]), lo = HexDigit(text[at + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    std::memcpy(out, bytes.data(), count);
    return true;
}
