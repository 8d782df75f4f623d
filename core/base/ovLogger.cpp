/*
 * Turns each message into one stamped UTF-16LE line and appends it to a file, which is moved to a
 * .bak copy once it reaches its size limit. LogMessage escapes and formats the text before it
 * takes m_lock, then writes, flushes and counts the bytes under it. The running count in m_size
 * starts from the existing file's size and goes back to zero in Rotate.
 */
#include "core/base/ovLogger.h"

#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

std::string NarrowPath(const std::wstring& path) { return text::ToUtf8(path); }

// Control characters written as escapes, so that no message (device texts, server replies)
// can break a line or reach a terminal that shows the log: CR, LF and TAB as \r, \n and \t,
// every other one (C0, DEL, C1) as \xHH.
std::wstring EscapeControls(std::wstring message) {
    auto isControl = [](wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
    if (std::none_of(message.begin(), message.end(), isControl)) return message;
    std::wstring out;
    for (wchar_t c : message) {
        if (!isControl(c))
            out += c;
        else if (c == L'\r')
            out += L"\\r";
        else if (c == L'\n')
            out += L"\\n";
        else if (c == L'\t')
            out += L"\\t";
        else
            out += FormatW(L"\\x%02x", static_cast<unsigned>(c));
    }
    return out;
}

// Keeps a single backup: an older .bak is removed before the rename. Errors land in ec and are
// dropped, so a missing .bak does not matter.
void MoveAside(const std::string& path) {
    std::error_code ec;
    std::string backup = path + ".bak";
    std::filesystem::remove(backup, ec);
    std::filesystem::rename(path, backup, ec);
}

} // namespace

// With bit 0x1 clear or an empty path m_file stays null, and LogMessage then writes nothing.
ovLogger::ovLogger(DWORD enableFlags, std::wstring path, DWORD stampFlags, DWORD maxSize)
    : m_stampFlags(stampFlags), m_maxSize(maxSize) {
    if (!(enableFlags & 0x1) || path.empty()) return;
    m_path = std::move(path);
    std::error_code ec;
    auto size = std::filesystem::file_size(NarrowPath(m_path), ec);
    if (!ec) {
        // Clamped, because a plain cast of a size past 4 GB would wrap to a small number and hide
        // a full file.
        m_size = static_cast<DWORD>(std::min<std::uintmax_t>(size, 0xFFFFFFFFu));
        if (m_size >= m_maxSize) {
            MoveAside(NarrowPath(m_path));
            m_size = 0;
        }
    }
    // A virtual call inside a constructor runs this class's own Open, not an override.
    Open(m_path);
}

ovLogger::~ovLogger() {
    std::lock_guard lock(m_lock);
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

int ovLogger::Open(const std::wstring& path) {
    std::string p = NarrowPath(path);
    std::error_code ec;
    // Only a new file gets the byte order mark FF FE; repeating it on a later start would put it
    // between lines.
    bool existed = std::filesystem::exists(p, ec);
    if (!existed) {
        if (std::FILE* f = std::fopen(p.c_str(), "abe")) {
            std::fwrite("\xFF\xFE", 1, 2, f);
            std::fclose(f);
        }
    }
    m_file = std::fopen(p.c_str(), "ab+e");
    return m_file ? 0 : errno;
}

void ovLogger::FormatLine(std::wstring& out, BYTE level, std::wstring_view message) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);

    // Each part brings its separator only when something precedes it: time and milliseconds give
    // 14:07:09:042, milliseconds alone 042.
    std::wstring stamp;
    if (m_stampFlags & kStampYear) stamp = FormatW(L"%04d", tm.tm_year + 1900);
    if (m_stampFlags & kStampDate)
        stamp = stamp.empty() ? FormatW(L"%02d/%02d", tm.tm_mon + 1, tm.tm_mday)
                              : FormatW(L"%s/%02d/%02d", stamp, tm.tm_mon + 1, tm.tm_mday);
    if (m_stampFlags & kStampTime)
        stamp = stamp.empty() ? FormatW(L"%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec)
                              : FormatW(L"%s %02d:%02d:%02d", stamp, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (m_stampFlags & kStampMillis)
        stamp = stamp.empty() ? FormatW(L"%03d", millis) : FormatW(L"%s:%03d", stamp, millis);

    static constexpr const wchar_t* kForms[] = {
        L"[%s ODP_LOG_ERROR] [%s] %s", L"[%s ODP_LOG_WARN] [%s] %s",
        L"[%s ODP_LOG_INFO] [%s] %s", L"[%s ODP_LOG_DEBUG] [%s] %s"};
    const wchar_t* form = level < 4 ? kForms[level] : L"[%s] [%s] %s";
    out = FormatW(form, stamp, L"TUL", message) + L"\r\n";
}

void ovLogger::LogMessage(BYTE level, std::wstring message) {
    message = EscapeControls(std::move(message));
    // Cut after escaping, so the limit holds for the text as written: a tab counts as two
    // characters.
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
    std::wstring line;
    FormatLine(line, level, message);
    std::string bytes = text::ToUtf16Le(line);

    std::lock_guard lock(m_lock);
    if (!m_file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    // Flushed per line, so a crash of the process does not lose lines still in the stdio buffer.
    std::fflush(m_file);
    m_size += static_cast<DWORD>(bytes.size());
    if (m_size >= m_maxSize) Rotate();
}

// Called with m_lock held and m_file open. The line that reached the limit stays last in the .bak.
// If reopening fails, m_file is null and later messages are dropped.
void ovLogger::Rotate() {
    std::fclose(m_file);
    m_file = nullptr;
    MoveAside(NarrowPath(m_path));
    Open(m_path);
    m_size = 0;
}
