/*
 * Reads and writes INI files with the calls of the Windows profile API. Parse detects the encoding
 * and splits the bytes into lines, each kept as it stands beside the name and value read from it;
 * lookups walk these lines from the top. ProfileIniFile answers from the content it loaded once,
 * while the free read functions load the file on every call. A write takes the folder lock, loads
 * the file afresh, changes single lines, encodes them all again and replaces the file, so comments
 * and unknown lines survive.
 */
#include "platform/win32/ProfileIni.h"

#include "platform/win32/AtomicFile.h"
#include "platform/win32/Format.h"
#include "platform/win32/PlatformLog.h"
#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Remembered from reading, so that Encode can write the file back in the form it had.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Latin1 };

// Encode writes text alone; name and value serve the lookups. Lines are built by ParseLine so that
// the parts agree. Other covers blank lines, comments and lines holding a NUL.
struct Line {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::wstring text; // the line as it stands in the file
    std::wstring name; // section or key name, trimmed
    std::wstring value; // key value, trimmed and unquoted
};

} // namespace

struct IniData {
    Encoding encoding = Encoding::Utf8;
    std::vector<Line> lines;
    int readError = 0; // the errno of a file that exists but could not be read
};

namespace {

using IniFile = IniData;


bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::wstring(s.substr(b, e - b));
}

// Takes off one pair of equal marks and no more, which Protect relies on. A single quotation mark
// is no pair and stays.
std::wstring Unquote(std::wstring v) {
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == L'"' || v.front() == L'\''))
        return v.substr(1, v.size() - 2);
    return v;
}

Line ParseLine(std::wstring text) {
    Line line;
    std::wstring t = Trim(text);
    // A line holding a NUL is not read, and stays as it is.
    if (t.find(L'\0') != std::wstring::npos) {
        line.text = std::move(text);
        return line;
    }
    if (!t.empty() && t[0] == L'[') {
        // Whatever follows the bracket is ignored: "[ A ] x" names section A. Without a closing
        // bracket the name runs to the end of the line.
        size_t close = t.find(L']');
        line.kind = Line::Kind::Section;
        line.name = Trim(std::wstring_view(t).substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
    } else if (!t.empty() && t[0] != L';') {
        // A line without an equals sign is a key with an empty value. Trimming comes before
        // unquoting, so k = " a " keeps the blanks inside the marks.
        size_t eq = t.find(L'=');
        line.kind = Line::Kind::Key;
        line.name = Trim(std::wstring_view(t).substr(0, eq));
        if (eq != std::wstring::npos) line.value = Unquote(Trim(std::wstring_view(t).substr(eq + 1)));
    }
    line.text = std::move(text);
    return line;
}

// Bytes count as UTF-8 when decoding and encoding them gives the same bytes again. Plain ASCII
// passes, so such a file is never taken for Latin-1.
bool IsValidUtf8(std::string_view bytes) { return text::ToUtf8(text::FromUtf8(bytes)) == bytes; }

bool HasHighByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Reports a file we could not use once per path, not on every read of it.
void ReportOnce(const std::string& path, std::wstring_view what) {
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        // The lock covers the set alone and is free again before the log is written, so a sink
        // that reads an INI file itself cannot deadlock here.
        std::lock_guard guard(lock);
        if (!reported.insert(path).second) return;
    }
    platformlog::Write(1, FormatW(L"INI file %s %s, its values read as their defaults", text::FromUtf8(path), what));
}

IniFile Parse(std::string_view bytes) {
    IniFile ini;
    std::wstring content;
    // The order matters: the byte order marks are certain, valid UTF-8 is a strong sign, and
    // Latin-1 comes last because any bytes can be read as it.
    if (bytes.starts_with("\xFF\xFE")) {
        ini.encoding = Encoding::Utf16Le;
        content = text::FromUtf16Le(bytes.substr(2));
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        ini.encoding = Encoding::Utf8Bom;
        content = text::FromUtf8(bytes.substr(3));
    } else if (IsValidUtf8(bytes)) {
        content = text::FromUtf8(bytes);
    } else {
        ini.encoding = Encoding::Latin1;
        content = text::FromLatin1(bytes);
    }
    size_t start = 0;
    // A line break at the end of the file adds no empty line, and a last line without one still
    // counts: "a=1\r\nb=2" gives two lines.
    while (start < content.size()) {
        size_t end = content.find(L'\n', start);
        if (end == std::wstring::npos) end = content.size();
        std::wstring text = content.substr(start, end - start);
        if (!text.empty() && text.back() == L'\r') text.pop_back();
        ini.lines.push_back(ParseLine(std::move(text)));
        start = end + 1;
    }
    return ini;
}

// The decoded file; an empty one when it is missing or cannot be read (readError set).
IniFile Load(const std::string& path) {
    int error = 0;
    std::optional<std::string> bytes = atomicfile::ReadAll(path, &error);
    if (bytes) return Parse(*bytes);
    IniFile ini;
    // A missing file or folder is an ordinary empty INI. Other errors are kept in readError, so
    // that a write can tell an unreadable file from an empty one before replacing it.
    if (error != ENOENT && error != ENOTDIR) {
        ReportOnce(path, FormatW(L"cannot be read (%S)", std::strerror(error)));
        ini.readError = error;
    }
    return ini;
}

std::string Encode(const IniFile& ini) {
    std::wstring content;
    // Every line gets CR LF, also the last one and those that ended in a bare LF when read.
    for (const Line& line : ini.lines) content += line.text + L"\r\n";
    switch (ini.encoding) {
    case Encoding::Utf16Le: return "\xFF\xFE" + text::ToUtf16Le(content);
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + text::ToUtf8(content);
    // Example: the two characters Ã© are the Latin-1 bytes C3 A9, which the next read would take
    // as the single UTF-8 letter é.
    case Encoding::Latin1:
        // Stays Latin-1 while it reads back as Latin-1; else (its bytes would read as UTF-8, or a
        // new character has no 8-bit form) the whole file becomes UTF-8 and every value stays.
        if (auto latin = text::ToLatin1(content); latin && (!HasHighByte(*latin) || !IsValidUtf8(*latin)))
            return *latin;
        return text::ToUtf8(content);
    case Encoding::Utf8: break;
    }
    return text::ToUtf8(content);
}

// Index of the section's header, or npos.
size_t FindSection(const IniFile& ini, std::wstring_view section) {
    // The first header of that name wins; keys under a later duplicate are not looked up.
    for (size_t i = 0; i < ini.lines.size(); ++i)
        if (ini.lines[i].kind == Line::Kind::Section && text::EqualsNoCase(ini.lines[i].name, section)) return i;
    return std::wstring::npos;
}

// One past the section's last line.
size_t SectionEnd(const IniFile& ini, size_t header) {
    // The header must be a real index: npos + 1 would wrap to 0 and count from the top of the
    // file, so callers test for npos first.
    size_t i = header + 1;
    while (i < ini.lines.size() && ini.lines[i].kind != Line::Kind::Section) ++i;
    return i;
}

size_t FindKey(const IniFile& ini, size_t header, std::wstring_view key) {
    for (size_t i = header + 1, end = SectionEnd(ini, header); i < end; ++i)
        if (ini.lines[i].kind == Line::Kind::Key && text::EqualsNoCase(ini.lines[i].name, key)) return i;
    return std::wstring::npos;
}

// The size must be at least 1, or size - 1 wraps; GetString sees to that. "abcdef" into a buffer
// of 4 gives "abc" and returns 3.
DWORD CopyText(std::wstring_view value, wchar_t* buffer, DWORD size) {
    DWORD n = static_cast<DWORD>(std::min<size_t>(value.size(), size - 1));
    std::wmemcpy(buffer, value.data(), n);
    buffer[n] = L'\0';
    return n;
}

// Names each followed by a NUL, then one more NUL; cut lists end in two NULs.
DWORD CopyList(const std::vector<std::wstring>& names, wchar_t* buffer, DWORD size) {
    std::wstring all;
    for (const auto& n : names) all += n + L'\0';
    // The names A and B make four characters, A NUL B NUL, and need a buffer of 5; the result 4
    // leaves out the final NUL.
    if (all.size() + 1 <= size) {
        std::wmemcpy(buffer, all.data(), all.size());
        buffer[all.size()] = L'\0';
        return static_cast<DWORD>(all.size());
    }
    if (size < 2) {
        buffer[0] = L'\0';
        return 0;
    }
    // The same two names in a buffer of 4 are cut to A and its NUL, then the two closing NULs, and
    // the result is 2.
    std::wmemcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = L'\0';
    buffer[size - 1] = L'\0';
    return size - 2;
}

// Nothing means that the section or key is absent, which differs from a key whose value is empty.
std::optional<std::wstring> LookUp(const IniFile& ini, std::wstring_view section, std::wstring_view key) {
    size_t header = FindSection(ini, section);
    if (header == std::wstring::npos) return std::nullopt;
    size_t at = FindKey(ini, header, key);
    if (at == std::wstring::npos) return std::nullopt;
    return ini.lines[at].value;
}

// A value that reading would change (blanks at its ends, a pair of quotation marks around
// it) is written inside one more pair of quotation marks, which reading removes.
std::wstring Protect(std::wstring_view value) {
    // The value "a" with its marks is stored as ""a"", and Unquote takes off just the outer pair
    // on reading.
    const bool blankEnd = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                        (value.front() == L'"' || value.front() == L'\'');
    if (blankEnd || quoted) return L"\"" + std::wstring(value) + L"\"";
    return std::wstring(value);
}

bool HasLineBreak(std::wstring_view s) { return s.find_first_of(L"\r\n") != std::wstring_view::npos; }

// Expects a value that has been through Protect and texts without line breaks, since each line
// built here must stay one line.
void SetKey(IniFile& ini, std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    std::wstring text = std::wstring(key) + L"=" + std::wstring(value);
    size_t header = FindSection(ini, section);
    if (header == std::wstring::npos) {
        ini.lines.push_back(ParseLine(L"[" + std::wstring(section) + L"]"));
        ini.lines.push_back(ParseLine(std::move(text)));
        return;
    }
    size_t at = FindKey(ini, header, key);
    if (at != std::wstring::npos) {
        // The stored spelling of the key stays.
        ini.lines[at] = ParseLine(ini.lines[at].name + L"=" + std::wstring(value));
        return;
    }
    // The new key goes below the section's last key, so blank lines and comments at the section's
    // end stay under it. With the header at 0, a key at 1 and a blank line at 2, it is inserted at
    // 2. A section without keys takes it right below the header.
    size_t insert = header + 1;
    for (size_t i = header + 1, end = SectionEnd(ini, header); i < end; ++i)
        if (ini.lines[i].kind == Line::Kind::Key) insert = i + 1;
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insert), ParseLine(std::move(text)));
}

// An absent section or key changes nothing here, yet the caller still writes the file and reports
// the result of that write.
void RemoveKey(IniFile& ini, std::wstring_view section, std::wstring_view key) {
    size_t header = FindSection(ini, section);
    if (header == std::wstring::npos) return;
    size_t at = FindKey(ini, header, key);
    if (at != std::wstring::npos) ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(at));
}

void RemoveSection(IniFile& ini, std::wstring_view section) {
    size_t header = FindSection(ini, section);
    if (header == std::wstring::npos) return;
    // Comments and blank lines up to the next header go with the section.
    ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(header),
                    ini.lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(ini, header)));
}

} // namespace

// The content is read here once, so later changes to the file are not seen by this object. A null
// path gives an empty INI, where every lookup ends in its default.
ProfileIniFile::ProfileIniFile(const wchar_t* path)
    : m_data(std::make_shared<const IniData>(path ? Load(text::ToUtf8(path)) : IniData{})) {}

ProfileIniFile ProfileIniFile::FromBytes(std::string_view bytes) {
    return ProfileIniFile(std::make_shared<const IniData>(Parse(bytes)));
}

// A null section lists all section names, and a null key lists the keys of the section, or an
// empty list when there is no such section. Otherwise the value is copied, and the default is used
// only for an absent key: a key that is present but empty gives an empty text.
DWORD ProfileIniFile::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText,
                                wchar_t* buffer, DWORD size) const {
    if (!buffer || size == 0) return 0;
    const IniFile& ini = *m_data;
    if (!section) {
        std::vector<std::wstring> names;
        for (const Line& l : ini.lines)
            if (l.kind == Line::Kind::Section) names.push_back(l.name);
        return CopyList(names, buffer, size);
    }
    if (!key) {
        std::vector<std::wstring> names;
        size_t header = FindSection(ini, section);
        if (header != std::wstring::npos)
            for (size_t i = header + 1, end = SectionEnd(ini, header); i < end; ++i)
                if (ini.lines[i].kind == Line::Kind::Key) names.push_back(ini.lines[i].name);
        return CopyList(names, buffer, size);
    }
    if (std::optional<std::wstring> value = LookUp(ini, section, key)) return CopyText(*value, buffer, size);
    // Blanks at the end of the default are dropped, those at its start stay.
    std::wstring fallback = defaultText ? defaultText : L"";
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
    return CopyText(fallback, buffer, size);
}

UINT ProfileIniFile::GetInt(const wchar_t* section, const wchar_t* key, int defaultValue) const {
    if (!section || !key) return static_cast<UINT>(defaultValue);
    std::optional<std::wstring> value = LookUp(*m_data, section, key);
    // An empty value gives the default and also must not reach v[0] below. A value that starts
    // with no digit, such as abc, gives 0 instead.
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);
    std::wstring_view v = *value;
    bool negative = false;
    if (v[0] == L'-' || v[0] == L'+') {
        negative = v[0] == L'-';
        v.remove_prefix(1);
    }
    // Unsigned arithmetic wraps on overflow instead of being undefined. -5 returns 4294967291,
    // which is -5 again as an int, and 12px stops at the p and returns 12.
    UINT n = 0;
    for (wchar_t c : v) {
        if (c < L'0' || c > L'9') break;
        n = n * 10 + static_cast<UINT>(c - L'0');
    }
    return negative ? 0u - n : n;
}

bool ProfileIniFile::HasKey(const wchar_t* section, const wchar_t* key) const {
    return section && key && LookUp(*m_data, section, key).has_value();
}

DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText,
                               wchar_t* buffer, DWORD size, const wchar_t* path) {
    // Tested before the file is loaded, since without a buffer there is nothing to read for.
    if (!buffer || size == 0) return 0;
    return ProfileIniFile(path).GetString(section, key, defaultText, buffer, size);
}

UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* path) {
    if (!section || !key || !path) return static_cast<UINT>(defaultValue);
    return ProfileIniFile(path).GetInt(section, key, defaultValue);
}

BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const wchar_t* path) {
    if (!section || !path || !*path) return FALSE;
    // These texts would not read back as written: a section a]b would be found as a, a key a=b as
    // key a, and a line break would start a new line of the file.
    if (HasLineBreak(section) || std::wstring_view(section).find(L']') != std::wstring_view::npos) return FALSE;
    if (key && (HasLineBreak(key) || std::wstring_view(key).find(L'=') != std::wstring_view::npos)) return FALSE;
    if (value && HasLineBreak(value)) return FALSE;

    const std::string file = text::ToUtf8(path);
    // Taken before the file is loaded and held until the function returns, so that two writers
    // using this lock cannot both start from the same content and lose one of the changes.
    atomicfile::FolderLock lock(file);
    IniFile ini = Load(file);
    if (ini.readError != 0) {
        // Whatever it holds is not lost to the write: it is kept beside the new file.
        const bool kept = atomicfile::KeepAsBad(file);
        platformlog::Write(0, FormatW(L"INI file %s cannot be read (%S); %s", text::FromUtf8(file),
                                      std::strerror(ini.readError),
                                      kept ? L"kept as " + text::FromUtf8(file) + L".bad" : std::wstring(L"not written")));
        // Returning before Replace leaves the unreadable file in its place. Once it is kept aside,
        // the write goes on from an empty INI, so the new file holds this one change alone.
        if (!kept) return FALSE;
    }
    // The key is tested first: with a null key the whole section goes, whatever value says.
    if (!key)
        RemoveSection(ini, section);
    else if (!value)
        RemoveKey(ini, section, key);
    else
        SetKey(ini, section, key, Protect(value));
    return atomicfile::Replace(file, Encode(ini)) ? TRUE : FALSE;
}
