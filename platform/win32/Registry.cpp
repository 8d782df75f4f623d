/*
 * Serves registry calls from one text file that is parsed into a map of keys, each with a map of
 * typed byte values. No contents are cached: a call that needs them reads the whole file again, so
 * it also sees what another process has written since. A call that changes something holds a
 * folder lock from the load to the save, edits the loaded map and writes the whole store back.
 * Handles hold only a stored path and two flags, and are checked against a set of open ones before
 * use. The public functions take one process-wide mutex that is not recursive, so the helpers rely
 * on it being held and must not call the public functions.
 */
#include "platform/win32/Registry.h"

#include "platform/win32/AtomicFile.h"
#include "platform/win32/Format.h"
#include "platform/win32/PlatformLog.h"
#include "platform/win32/TextCodec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

// What a handle points to. It holds no pointer into the store, so a handle outlives the removal of
// its key from the file; look-ups through it then fail with ERROR_FILE_NOT_FOUND.
struct RegKey {
    std::wstring path; // components joined with '\' as stored (32-bit view redirected), empty for the root
    bool writable;
    bool view32;
};

namespace {

// The predefined root. It is marked writable, yet RegSetValueExW still refuses it because its path
// is empty.
RegKey g_localMachine{L"", true, false};

// The name keeps the spelling it was set with, while the map that holds the value is indexed by
// the lower-case form. The data is kept as raw bytes: nothing is converted and no final NUL is
// added for text types.
struct Value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    std::wstring path;
    std::map<std::wstring, Value> values; // by lower-case name
};

using Store = std::map<std::wstring, Key>; // by lower-case path

// Version 1 files come from before the two views were kept apart: each key of theirs is seen
// in both views.
constexpr std::string_view kMagicV1 = "TULREG 1";
// Serialize writes this mark each time, so a version 1 file is split into two views in memory at
// each load until the first save makes the split permanent.
constexpr std::string_view kMagic = "TULREG 2";
// Either bit makes a handle writable. KEY_WRITE (0x20006) holds both bits, while KEY_READ
// (0x20019) holds neither and gives a read-only handle.
constexpr DWORD kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr std::wstring_view kSoftware = L"SOFTWARE";
constexpr std::wstring_view kWow6432 = L"WOW6432Node";

// A store file as it was read: what could not be read of it is kept aside before a write.
struct Loaded {
    Store store;
    // An errno value; 0 also stands for a missing file, which is an ordinary empty store.
    int readError = 0;   // the file exists but could not be read
    size_t skipped = 0;  // lines that did not parse
    std::string bytes;   // the file as read, when lines were skipped
};

// Guards g_handles and g_reported, and keeps the load, change and save of one thread apart from
// those of another.
std::mutex g_lock;
// The open handles, owned here from NewHandle until RegCloseKey. The root is not among them.
std::set<const RegKey*> g_handles;
bool g_reported = false;

// A variable that is set but empty counts as unset. It is read at each call, so a change of the
// variable takes effect at once.
std::string RootFolder() {
    const char* root = std::getenv("TUL_REGISTRY_ROOT");
    return root && *root ? std::string(root) : std::string("/var/lib/tul/registry");
}

std::string StoreFile() { return RootFolder() + "/hklm.reg"; }

bool RootWritable() {
    std::error_code ec;
    // The error is ignored because the access check below gives the answer: it also fails when the
    // folder could not be made.
    std::filesystem::create_directories(RootFolder(), ec);
    return ::access(RootFolder().c_str(), W_OK) == 0;
}

// Compares addresses only, so a pointer that is not an open handle is refused without being read.
bool Valid(HKEY key) { return key == HKEY_LOCAL_MACHINE || g_handles.count(key) != 0; }

std::wstring Lower(std::wstring_view s) { return text::ToLowerAscii(s); }

// Bytes outside printable ASCII and the format's own marks are written as %XX.
std::string Escape(std::wstring_view s) {
    std::string out;
    for (char c : text::ToUtf8(s)) {
        auto b = static_cast<unsigned char>(c);
        // The percent sign must be escaped too, or Unescape would take a literal one for the start
        // of a code. Line breaks fall under the control bytes, so a name cannot split its line,
        // and a value line cannot begin with a bracket. "My Key" becomes "My%20Key"; the backslash
        // stays as it is.
        if (b <= 0x20 || b >= 0x7F || std::strchr("%=[]", c))
            out += FormatA("%%%02X", b);
        else
            out += c;
    }
    return out;
}

// Takes both cases because Escape writes upper-case digits and ToHex lower-case ones. Returns -1
// for other characters.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes Escape. Bytes are gathered first and decoded as UTF-8 at the end, because one character
// may span several codes, such as "%C3%A9".
std::optional<std::wstring> Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: "%41" has size 3 and passes with i = 0, while "%4" has size 2
        // and is refused.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return text::FromUtf8(out);
}

std::string ToHex(std::string_view bytes) {
    std::string out;
    // The cast matters where char is signed: without it the byte FF would reach the format as a
    // negative number and print more than two digits.
    for (char c : bytes) out += FormatA("%02x", static_cast<unsigned char>(c));
    return out;
}

// Refuses an odd count of digits; empty text is valid and gives empty data.
std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Reads "name=type:hex". For "Port=4:50000000" the equals sign is at 4 and the colon at 6, which
// gives type 4 and the bytes 50 00 00 00.
std::optional<Value> ParseValue(std::string_view line) {
    size_t eq = line.find('=');
    // The search starts at the equals sign, so a colon inside the name, which Escape leaves alone,
    // is not taken for the separator.
    size_t colon = line.find(':', eq == std::string_view::npos ? 0 : eq);
    if (eq == std::string_view::npos || colon == std::string_view::npos) return std::nullopt;
    std::optional<std::wstring> name = Unescape(line.substr(0, eq));
    std::string_view typeText = line.substr(eq + 1, colon - eq - 1);
    std::optional<std::string> data = FromHex(line.substr(colon + 1));
    // At most ten digits, the length of 4294967295, so the sum below cannot overflow 64 bits
    // before the range check.
    if (!name || !data || typeText.empty() || typeText.size() > 10) return std::nullopt;
    unsigned long long type = 0;
    for (char c : typeText) {
        if (c < '0' || c > '9') return std::nullopt;
        type = type * 10 + static_cast<unsigned>(c - '0');
    }
    if (type > 0xFFFFFFFFull) return std::nullopt;
    return Value{*name, static_cast<DWORD>(type), *data};
}

std::wstring Redirect32(const std::wstring& path);

// Both views of every key under SOFTWARE, as one store gave them before.
void SplitViews(Store& store) {
    // Gathered apart so that the loop does not run over its own additions.
    Store copies;
    for (const auto& [lower, key] : store) {
        // Keys outside SOFTWARE, and those already under WOW6432Node, come back unchanged and are
        // not copied. A 32-bit key that exists already keeps its own values.
        std::wstring moved = Redirect32(key.path);
        if (moved != key.path && !store.count(Lower(moved))) copies[Lower(moved)] = Key{moved, key.values};
    }
    store.merge(copies);
}

// Line by line; a line that does not parse is skipped and counted, the rest is kept.
Loaded Parse(std::string_view bytes) {
    Loaded out;
    // Points into the map; std::map leaves its elements in place when others are added, so it
    // stays valid.
    Key* current = nullptr;
    // A file without a mark on its first line is treated as version 1, and that line is then
    // parsed like the others.
    bool first = true, v1 = true;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            if (line == kMagic || line == kMagicV1) {
                v1 = line == kMagicV1;
                continue;
            }
        }
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            std::optional<std::wstring> path = Unescape(line.substr(1, line.size() - 2));
            if (!path) {
                ++out.skipped;
                // The values below an unreadable header must not fall to the key before it; with
                // no current key they are counted as skipped as well.
                current = nullptr;
                continue;
            }
            // A header that occurs twice continues the same key, with the later spelling of its
            // path.
            current = &out.store[Lower(*path)];
            current->path = *path;
            continue;
        }
        std::optional<Value> value = ParseValue(line);
        if (!value || !current) {
            ++out.skipped;
            continue;
        }
        // When a name occurs twice in a key, the last line wins.
        current->values[Lower(value->name)] = std::move(*value);
    }
    if (v1) SplitViews(out.store);
    return out;
}

std::string Serialize(const Store& store) {
    std::string out = std::string(kMagic) + "\n";
    for (const auto& [lower, key] : store) {
        out += "[" + Escape(key.path) + "]\n";
        for (const auto& [name, v] : key.values)
            out += Escape(v.name) + "=" + std::to_string(v.type) + ":" + ToHex(v.data) + "\n";
    }
    return out;
}

// Reports a store file that was not read whole, once until it is written again.
void ReportOnce(BYTE level, const std::wstring& what) {
    if (g_reported) return;
    g_reported = true;
    platformlog::Write(level, what);
}

// The stored keys; a missing file is an empty store.
Loaded LoadStore() {
    const std::string file = StoreFile();
    int error = 0;
    std::optional<std::string> bytes = atomicfile::ReadAll(file, &error);
    if (!bytes) {
        Loaded none;
        // ENOTDIR means that a part of the path is not a folder, so the file cannot exist either.
        // Other errors are recorded, since SaveStore must not simply replace a file whose contents
        // are unknown.
        if (error != ENOENT && error != ENOTDIR) {
            none.readError = error;
            ReportOnce(0, FormatW(L"registry file %s cannot be read (%S), its values read as their defaults",
                                  text::FromUtf8(file), std::strerror(error)));
        }
        return none;
    }
    Loaded loaded = Parse(*bytes);
    if (loaded.skipped) {
        ReportOnce(1, FormatW(L"registry file %s: %d line(s) that do not parse skipped", text::FromUtf8(file),
                              static_cast<int>(loaded.skipped)));
        // Only kept when lines were lost, as SaveStore needs the bytes just for the ".bad" copy.
        loaded.bytes = std::move(*bytes);
    }
    return loaded;
}

// Writes the store; what the file held that could not be read is kept as ".bad" first.
LONG SaveStore(const Loaded& loaded) {
    const std::string file = StoreFile();
    const std::wstring bad = text::FromUtf8(file) + L".bad";
    // Keeping the old contents comes before the replacement: when it fails, the function returns
    // and the store file is not replaced.
    if (loaded.readError) {
        if (!atomicfile::KeepAsBad(file)) return ERROR_WRITE_FAULT;
        platformlog::Write(0, FormatW(L"registry file %s cannot be read; kept as %s", text::FromUtf8(file), bad));
    } else if (loaded.skipped) {
        if (!atomicfile::Replace(file + ".bad", loaded.bytes, 0600)) return ERROR_WRITE_FAULT;
        platformlog::Write(0, FormatW(L"registry file %s had lines that do not parse; the file as it was is kept as %s",
                                      text::FromUtf8(file), bad));
    }
    if (!atomicfile::Replace(file, Serialize(loaded.store)))
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
    // The file on disk is whole again, so a later problem is new and may be reported.
    g_reported = false;
    return ERROR_SUCCESS;
}

// Components without empty parts, joined with '\'.
std::wstring JoinPath(std::wstring_view base, const wchar_t* sub) {
    std::wstring path(base);
    // A null sub-key names the base itself.
    std::wstring_view rest = sub ? std::wstring_view(sub) : std::wstring_view();
    while (!rest.empty()) {
        size_t cut = rest.find(L'\\');
        std::wstring_view part = rest.substr(0, cut);
        rest.remove_prefix(cut == std::wstring_view::npos ? rest.size() : cut + 1);
        // Drops leading, doubled and trailing separators: "SOFTWARE" with "\One\\Two\" gives
        // "SOFTWARE\One\Two". AddKey relies on there being no empty parts.
        if (part.empty()) continue;
        if (!path.empty()) path += L'\\';
        path += part;
    }
    return path;
}

// The 32-bit view of the machine's SOFTWARE key lies under SOFTWARE\WOW6432Node.
std::wstring Redirect32(const std::wstring& path) {
    std::wstring_view rest = path;
    size_t cut = rest.find(L'\\');
    // Only the first component counts, compared whole, so "SOFTWARE2" is left alone.
    if (!text::EqualsNoCase(rest.substr(0, cut), kSoftware)) return path;
    if (cut == std::wstring_view::npos) return path + L"\\" + std::wstring(kWow6432);
    std::wstring_view next = rest.substr(cut + 1);
    // Already redirected. The paths of 32-bit handles pass through here again when a sub-key is
    // opened from them, and must not gain a second WOW6432Node.
    if (text::EqualsNoCase(next.substr(0, next.find(L'\\')), kWow6432)) return path;
    // "SOFTWARE\One" is cut at 8 and becomes "SOFTWARE\WOW6432Node\One"; the last piece brings its
    // own separator.
    return path.substr(0, cut) + L"\\" + std::wstring(kWow6432) + path.substr(cut);
}

// The stored path of a key opened from key: the 32-bit view when the access names it or the
// parent was opened in it.
std::wstring StoredPath(HKEY key, const wchar_t* subKey, DWORD access, bool* view32) {
    *view32 = (access & KEY_WOW64_32KEY) != 0 || ((access & KEY_WOW64_64KEY) == 0 && key->view32);
    std::wstring path = JoinPath(key->path, subKey);
    return *view32 ? Redirect32(path) : path;
}

// The root has no entry in the store but always exists.
bool Exists(const Store& store, const std::wstring& path) { return path.empty() || store.count(Lower(path)); }

// Adds the key and every key above it that is missing.
void AddKey(Store& store, const std::wstring& path) {
    size_t pos = 0;
    while (pos != std::wstring::npos) {
        // For "A\B\C" the prefixes are "A", "A\B" and, once no separator is left, the whole path.
        pos = path.find(L'\\', pos + 1);
        std::wstring prefix = path.substr(0, pos);
        Key& key = store[Lower(prefix)];
        // An empty path marks an entry just made; a key that was there keeps its spelling.
        if (key.path.empty()) key.path = prefix;
    }
}

// The caller gets the handle and must give it back through RegCloseKey, which deletes it.
HKEY NewHandle(std::wstring path, bool writable, bool view32) {
    HKEY handle = new RegKey{std::move(path), writable, view32};
    g_handles.insert(handle);
    return handle;
}

} // namespace

HKEY const HKEY_LOCAL_MACHINE = &g_localMachine;

LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD, DWORD access, HKEY* result) {
    std::lock_guard lock(g_lock);
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!Valid(key)) return ERROR_INVALID_HANDLE;
    const bool write = (access & kWriteAccess) != 0;
    // Checked before the look-up, so a folder that cannot be written gives ERROR_ACCESS_DENIED
    // even when the key is missing too.
    if (write && !RootWritable()) return ERROR_ACCESS_DENIED;
    bool view32 = false;
    std::wstring path = StoredPath(key, subKey, access, &view32);
    if (!Exists(LoadStore().store, path)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(std::move(path), write, view32);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD, const wchar_t*, DWORD, DWORD access, const void*,
                     HKEY* result, DWORD* disposition) {
    std::lock_guard lock(g_lock);
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!Valid(key)) return ERROR_INVALID_HANDLE;
    const bool write = (access & kWriteAccess) != 0;
    bool view32 = false;
    std::wstring path = StoredPath(key, subKey, access, &view32);
    // Asked whatever the access, so even a read-only request for an existing key fails here when
    // the folder cannot be written.
    if (!RootWritable()) return ERROR_ACCESS_DENIED;
    // Taken before the load and held past the save, so that a change by another holder of the lock
    // cannot come in between and be overwritten.
    atomicfile::FolderLock fileLock(StoreFile());
    Loaded loaded = LoadStore();
    const bool existed = Exists(loaded.store, path);
    // An existing key costs no write. When the save fails, no handle is made and the result stays
    // null.
    if (!existed) {
        AddKey(loaded.store, path);
        if (LONG rc = SaveStore(loaded); rc != ERROR_SUCCESS) return rc;
    }
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(std::move(path), write, view32);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard lock(g_lock);
    if (!Valid(key)) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const Store store = LoadStore().store;
    // The key is looked up anew, as it may have gone since the handle was opened. The root has no
    // entry and so ends in ERROR_FILE_NOT_FOUND.
    auto k = store.find(Lower(key->path));
    if (k == store.end()) return ERROR_FILE_NOT_FOUND;
    // A null name and an empty one mean the same unnamed value.
    auto v = k->second.values.find(Lower(valueName ? valueName : L""));
    if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
    const std::string& bytes = v->second.data;
    // Set before the size is looked at, so the type is filled in even when ERROR_MORE_DATA
    // follows.
    if (type) *type = v->second.type;
    if (!size) return ERROR_SUCCESS;
    // Saved before the needed size overwrites it. For a 4-byte value and a 2-byte buffer the
    // caller gets ERROR_MORE_DATA, a size of 4 and an untouched buffer.
    const DWORD room = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (!data) return ERROR_SUCCESS;
    if (room < bytes.size()) return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard lock(g_lock);
    if (!Valid(key)) return ERROR_INVALID_HANDLE;
    // Values live in keys below the root.
    if (!key->writable || key->path.empty()) return ERROR_ACCESS_DENIED;
    // Null data is accepted only with size 0, which stores an empty value.
    if (!data && size) return ERROR_INVALID_PARAMETER;
    if (!RootWritable()) return ERROR_ACCESS_DENIED;
    atomicfile::FolderLock fileLock(StoreFile());
    Loaded loaded = LoadStore();
    // A key lost with an unreadable file comes back with its first new value.
    AddKey(loaded.store, key->path);
    std::wstring name = valueName ? valueName : L"";
    Value value{name, type, std::string(reinterpret_cast<const char*>(data), data ? size : 0)};
    // Replaces the type, the data and the spelling of the name together.
    loaded.store[Lower(key->path)].values[Lower(name)] = std::move(value);
    return SaveStore(loaded);
}

LONG RegFlushKey(HKEY key) {
    std::lock_guard lock(g_lock);
    // Every change is already on disk.
    return Valid(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard lock(g_lock);
    // The root is a static object: it must not reach the delete, and closing it changes nothing.
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    // Removing the address from the set comes first, so one that is not in it is refused before
    // anything is deleted.
    if (!g_handles.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}
