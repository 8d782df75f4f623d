/*
 * Loads translated texts from the language folder, serves them by number and installs new language
 * files. Each language is a string list with its name at element 0 and its texts after it, held
 * under a handle that serves as its POSITION. Lookups go to the current language first and then to
 * the built-in text. Both imports write a UTF-16 file into the folder and then pass it to
 * LoadFile, so an imported language goes through the same reading as one found at startup.
 */
#include "app/CLangHelper.h"

#include "app/CWarnDlg.h"
#include "core/base/TulLog.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/ProfileIni.h"
#include "platform/win32/SpecialFolders.h"
#include "platform/win32/TextCodec.h"
#include "res/IdsKeyTable.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The helper that the static Text and the dialogs use; the one constructed last takes over.
std::atomic<CLangHelper*> g_active{nullptr};
constexpr size_t kTextCount = 279;
constexpr size_t kMaxText = 520;
constexpr size_t kMaxFirstLine = 259;
// 279 texts of 520 characters are about 300 KB in UTF-16: a larger file is no language file.
constexpr size_t kMaxFileBytes = 1 << 20;

fs::path ToPath(const std::wstring& p) { return fs::path(text::ToUtf8(p)); }

// At most limit bytes of the file; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path, size_t limit) {
    std::ifstream in(ToPath(path), std::ios::binary);
    if (!in) return {};
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The bytes of a language file; nothing for one larger than a language file can be (logged).
std::optional<std::string> ReadLanguageBytes(const std::wstring& path) {
    // Asks for one byte more than allowed, so that a file of exactly 1048576 bytes passes and a
    // longer one is noticed without being read whole.
    std::string bytes = ReadBytes(path, kMaxFileBytes + 1);
    if (bytes.size() <= kMaxFileBytes) return bytes;
    TulLog(1, L"language file %s is larger than %d bytes, not read", path, static_cast<int>(kMaxFileBytes));
    return std::nullopt;
}

// The first line of a UTF-16 file, as far as the name is looked for in it.
std::wstring FirstLine(std::string_view bytes) {
    // 2 * (259 + 2) = 522 bytes hold the mark, 259 characters and the line end.
    std::wstring head = text::FromUtf16Le(bytes.substr(0, 2 * (kMaxFirstLine + 2)));
    if (!head.empty() && head.front() == 0xFEFF) head.erase(0, 1);
    // Without a line end, find returns the largest value and the minimum becomes 259.
    return head.substr(0, std::min(head.find(L'\n'), kMaxFirstLine));
}

} // namespace

// The section callback is stored before LoadAll runs, because LoadAll calls it to choose the
// current language.
CLangHelper::CLangHelper(std::function<std::wstring()> section) : m_getSection(std::move(section)) {
    g_active.store(this);
    LoadAll();
}

CLangHelper::~CLangHelper() {
    RemoveAll();
    CLangHelper* self = this;
    // Clears the pointer only if it still refers to this object, so destroying an older helper
    // doesn't switch off a newer one. The local copy is needed because a failed exchange
    // overwrites it.
    g_active.compare_exchange_strong(self, nullptr);
}

CLangHelper* CLangHelper::Active() { return g_active.load(); }

// Works without a helper too, so a dialog gets the built-in texts before one exists.
std::wstring CLangHelper::Text(UINT id) {
    CLangHelper* lang = Active();
    return lang ? lang->GetString(id) : BuiltinText(id);
}

std::wstring CLangHelper::BuiltinText(UINT id) {
    if (id < res::kFirstStringId || id > res::kLastStringId) return {};
    return std::wstring(res::BuiltinString(id));
}

// ---- names and folders ----

std::wstring CLangHelper::LanguageFolder() { return GetAppDataFolder() + L"/TUL/language"; }

// The name becomes part of a file path, so separators, control characters and ".." are refused:
// "en-US" passes, "a/b" doesn't.
bool CLangHelper::IsSafeLanguageName(std::wstring_view name) {
    if (name.empty() || name.find(L"..") != std::wstring_view::npos) return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// An empty result means that the name was refused; callers must check for it before using the
// path.
std::wstring CLangHelper::LanguageFilePath(std::wstring_view name) {
    if (!IsSafeLanguageName(name)) return {};
    return LanguageFolder() + L"/" + std::wstring(name) + L".cfg";
}

std::wstring CLangHelper::NameFromFirstLine(std::wstring_view line) {
    if (!line.empty() && line.front() == 0xFEFF) line.remove_prefix(1);
    if (line.size() > kMaxFirstLine) line = line.substr(0, kMaxFirstLine);
    size_t open = line.find(L'[');
    // Takes what lies between the first "[" and the last "]": "[en-US]" gives "en-US". A missing
    // "[" starts at the beginning of the line; a missing "]", or one before the "[", gives an
    // empty name.
    size_t start = open == std::wstring_view::npos ? 0 : open + 1;
    size_t close = line.rfind(L']');
    if (close == std::wstring_view::npos || close < start) return {};
    return std::wstring(line.substr(start, close - start));
}

// A value takes one line in the file, so line breaks and tabs inside a text are written as escapes
// and restored here.
std::wstring CLangHelper::UndoEscapes(std::wstring text) {
    CString s(std::move(text));
    s.Replace(L"\\n", L"\n");
    s.Replace(L"\\r", L"\r");
    s.Replace(L"\\\\", L"\\");
    s.Replace(L"\\t", L"\t");
    s.Replace(L"\"\"", L"\"");
    return s.str();
}

// ---- reading ----

std::unique_ptr<CStringList> CLangHelper::ReadLanguage(const std::wstring& path) {
    std::optional<std::string> bytes = ReadLanguageBytes(path);
    // Fewer than 2 bytes can't even hold the UTF-16 mark.
    if (!bytes || bytes->size() < 2) return nullptr;
    std::wstring name = NameFromFirstLine(FirstLine(*bytes));
    // Read once; the 279 texts are looked up in that one reading.
    const ProfileIniFile ini = ProfileIniFile::FromBytes(*bytes);
    auto lang = std::make_unique<CStringList>(10);
    lang->AddTail(CString(name));
    std::vector<wchar_t> buffer(kMaxText + 1);
    for (size_t i = 0; i < kTextCount; ++i) {
        // A missing key gives an empty text that still takes its place in the list; leaving it out
        // would shift every later text to a wrong number.
        DWORD n = ini.GetString(name.c_str(), res::IdsKeyTable[i], L"", buffer.data(), static_cast<DWORD>(buffer.size()));
        lang->AddTail(CString(UndoEscapes(std::wstring(buffer.data(), n))));
    }
    return lang;
}

// Handles are running numbers, not addresses, so the handle of a removed language isn't given to
// the next one and a stale one is simply not found.
POSITION CLangHelper::NextHandle() { return reinterpret_cast<POSITION>(m_nextHandle++); }

void CLangHelper::LoadAll() {
    const std::wstring folder = LanguageFolder();
    std::error_code ec;
    fs::create_directories(ToPath(folder), ec);
    // Any error in opening or advancing the iterator ends the scan; the languages found so far
    // remain.
    for (fs::directory_iterator it(ToPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::wstring file = text::FromUtf8(it->path().filename().string());
        if (file.size() < 4 || !text::EqualsNoCase(file.substr(file.size() - 4), L".cfg")) continue;
        std::wstring path = folder + L"/" + file;
        // Only UTF-16 little-endian files with a mark are loaded; UTF-8 files have to come in
        // through ImportUtf8.
        if (GetFileEncoding(path) != 1) continue;
        std::unique_ptr<CStringList> lang = ReadLanguage(path);
        // A name that could not be a file name of its own is not a language.
        if (lang && IsSafeLanguageName(lang->ElementAt(0).str())) m_lstLanguage.push_back({NextHandle(), std::move(lang)});
    }
    m_posCurrent = nullptr;
    // Comes after the scan, as Select searches the loaded list. If the wanted name isn't there, no
    // language is current and the built-in texts are used.
    Select(m_getSection ? m_getSection() : std::wstring(L"en-US"));
}

void CLangHelper::LoadFile(const std::wstring& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(ToPath(path), ec)) return;
    std::unique_ptr<CStringList> lang = ReadLanguage(path);
    if (!lang || !IsSafeLanguageName(lang->ElementAt(0).str())) return;
    bool wasCurrent = false;
    for (auto it = m_lstLanguage.begin(); it != m_lstLanguage.end(); ++it) {
        if (it->texts->ElementAt(0) == lang->ElementAt(0)) {
            // Has to be noted before the erase, since the replacement gets a new handle and
            // m_posCurrent must be moved to it.
            wasCurrent = it->handle == m_posCurrent;
            m_lstLanguage.erase(it);
            break;
        }
    }
    // The reloaded language goes to the end of the list, so its place in a walk can change.
    m_lstLanguage.push_back({NextHandle(), std::move(lang)});
    if (wasCurrent) m_posCurrent = m_lstLanguage.back().handle;
}

int CLangHelper::Select(const std::wstring& name) {
    if (m_lstLanguage.empty()) return 0;
    // An unknown name therefore leaves no language current, unless the list is empty, when nothing
    // is changed. The comparison is case-sensitive.
    m_posCurrent = nullptr;
    for (const Language& l : m_lstLanguage)
        if (l.texts->ElementAt(0).str() == name) {
            m_posCurrent = l.handle;
            return 1;
        }
    return 0;
}

int CLangHelper::HasLanguage(const std::wstring& name) const {
    for (const Language& l : m_lstLanguage)
        if (l.texts->ElementAt(0).str() == name) return 1;
    return 0;
}

std::wstring CLangHelper::CurrentText(UINT id) const {
    const CStringList* lang = GetAt(m_posCurrent);
    if (!lang || id < res::kFirstStringId || id > res::kLastStringId) return {};
    // Element 0 is the name, so number 7001 reads element 1, which ReadLanguage filled from the
    // first key of the table.
    return lang->ElementAt(static_cast<int>(id - 7000)).str();
}

std::wstring CLangHelper::GetString(UINT id) const {
    if (id < res::kFirstStringId || id > res::kLastStringId) return {};
    std::wstring text = CurrentText(id);
    // An empty translation counts as missing, so an incomplete language shows built-in texts in
    // its gaps.
    return text.empty() ? BuiltinText(id) : text;
}

// Returns 1 for the UTF-16 little-endian mark, 2 for the UTF-8 mark and 0 for anything else,
// including a file that can't be read.
int CLangHelper::GetFileEncoding(const std::wstring& path) {
    std::string head = ReadBytes(path, 3);
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xFE) return 1;
    if (head.size() == 3 && head == "\xEF\xBB\xBF") return 2;
    return 0;
}

// ---- import ----

void CLangHelper::ImportUnicode(const std::wstring& path) {
    std::optional<std::string> bytes = ReadLanguageBytes(path);
    if (!bytes || bytes->size() < 2) {
        WarnImport(7195, {});
        return;
    }
    const std::wstring name = NameFromFirstLine(FirstLine(*bytes));
    std::wstring target = LanguageFilePath(name);
    std::error_code ec;
    // The folder must exist before Replace can write into it; on a new system the first import
    // creates it.
    if (!target.empty()) fs::create_directories(ToPath(LanguageFolder()), ec);
    // Importing the installed file onto itself only reloads it; any other copy replaces the
    // installed file whole or not at all.
    if (target.empty() || (!fs::equivalent(ToPath(path), ToPath(target), ec) &&
                           !atomicfile::Replace(text::ToUtf8(target), *bytes, 0600))) {
        WarnImport(7196, name);
        return;
    }
    // Reads the installed copy rather than the source, so memory matches what the next start will
    // load.
    LoadFile(target);
}

void CLangHelper::WarnImport(UINT messageId, std::wstring_view name) {
    CWarnDlg dlg(nullptr, 0);
    dlg.SetTitle(BuiltinText(7108));
    // Message 7196 has a place for the language name; the others are shown unchanged. The built-in
    // text is used whatever language is current.
    dlg.SetMessage(messageId == 7196 ? FormatW(BuiltinText(7196), std::wstring(name)) : BuiltinText(messageId));
    dlg.DoModal();
}

int CLangHelper::ImportUtf8(const std::wstring& path) {
    CStringList lines(10);
    std::error_code ec;
    const auto size = fs::file_size(ToPath(path), ec);
    // If the size can't be found out, the import goes on and the open below decides.
    if (!ec && size > kMaxFileBytes) {
        TulLog(1, L"language file %s is larger than %d bytes, not imported", path, static_cast<int>(kMaxFileBytes));
        WarnImport(7195, {});
        return 0;
    }
    if (m_fhRead.OpenRead(path)) m_fhRead.ReadAll(&lines);
    // Must be asked before Close, after which IsOpen is false.
    const bool goOn = m_fhRead.IsOpen() && !lines.IsEmpty();
    m_fhRead.Close();
    if (!goOn) {
        WarnImport(7195, {});
        return 0;
    }
    return ConvertAndInstall(LanguageFolder(), &lines);
}

int CLangHelper::ConvertAndInstall(const std::wstring& folder, const CStringList* lines) {
    if (!lines || lines->IsEmpty()) return 0;
    // ReadLine has already removed the mark and line end from this line.
    const std::wstring name = NameFromFirstLine(lines->ElementAt(0).str());
    if (!IsSafeLanguageName(name)) {
        WarnImport(7196, name);
        return 0;
    }
    std::error_code ec;
    fs::create_directories(ToPath(folder), ec);
    const std::wstring target = folder + L"/" + name + L".cfg";
    const BOOL opened = m_fhWrite.OpenWriteUnicode(target);
    if (opened) m_fhWrite.WriteAll(lines);
    // Committed gets its value in Close, so the check has to follow it.
    m_fhWrite.Close();
    if (!opened || !m_fhWrite.Committed()) WarnImport(7196, name);
    // Also runs after a failed write, when it reloads the earlier file of that name if there is
    // one.
    LoadFile(target);
    return opened && m_fhWrite.Committed() ? 1 : 0;
}

void CLangHelper::RemoveAll() {
    // Cleared together with the list, so that no handle is left pointing to a removed language.
    m_posCurrent = nullptr;
    m_lstLanguage.clear();
}

// ---- walking ----

std::vector<CLangHelper::Language>::const_iterator CLangHelper::Find(POSITION pos) const {
    return std::find_if(m_lstLanguage.begin(), m_lstLanguage.end(), [pos](const Language& l) { return l.handle == pos; });
}

POSITION CLangHelper::GetHeadPosition() const { return m_lstLanguage.empty() ? nullptr : m_lstLanguage.front().handle; }

const CStringList* CLangHelper::GetNext(POSITION& pos) const {
    auto it = pos ? Find(pos) : m_lstLanguage.end();
    // An unknown or null position sets pos to null, which ends a caller's loop.
    if (it == m_lstLanguage.end()) {
        pos = nullptr;
        return nullptr;
    }
    const CStringList* lang = it->texts.get();
    ++it;
    // With handles 4 and 7, a call at 4 returns the first language and sets pos to 7; the next
    // returns the second and sets null.
    pos = it == m_lstLanguage.end() ? nullptr : it->handle;
    return lang;
}

// The list keeps ownership: the pointer is valid until that language is reloaded or removed.
const CStringList* CLangHelper::GetAt(POSITION pos) const {
    if (!pos) return nullptr;
    auto it = Find(pos);
    return it == m_lstLanguage.end() ? nullptr : it->texts.get();
}
