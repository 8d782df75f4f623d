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

struct RegKey {
    std::wstring path; // components joined with '\', empty for the root
    bool writable;
};

namespace {

RegKey g_localMachine{L"", true};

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

constexpr const char* kMagic = "TULREG 1";
constexpr DWORD kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

std::mutex g_lock;
std::set<const RegKey*> g_handles;
bool g_reportedCorrupt = false;

std::string RootFolder() {
    const char* root = std::getenv("TUL_REGISTRY_ROOT");
    return root && *root ? std::string(root) : std::string("/var/lib/tul/registry");
}

std::string StoreFile() { return RootFolder() + "/hklm.reg"; }

bool RootWritable() {
    std::error_code ec;
    std::filesystem::create_directories(RootFolder(), ec);
    return ::access(RootFolder().c_str(), W_OK) == 0;
}

bool Valid(HKEY key) { return key == HKEY_LOCAL_MACHINE || g_handles.count(key) != 0; }

std::wstring Lower(std::wstring_view s) { return text::ToLowerAscii(s); }

// Bytes outside printable ASCII and the format's own marks are written as %XX.
std::string Escape(std::wstring_view s) {
    std::string out;
    for (char c : text::ToUtf8(s)) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || std::strchr("%=[]", c))
            out += FormatA("%%%02X", b);
        else
            out += c;
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::wstring> Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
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
    for (char c : bytes) out += FormatA("%02x", static_cast<unsigned char>(c));
    return out;
}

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

std::optional<Value> ParseValue(std::string_view line) {
    size_t eq = line.find('=');
    size_t colon = line.find(':', eq == std::string_view::npos ? 0 : eq);
    if (eq == std::string_view::npos || colon == std::string_view::npos) return std::nullopt;
    std::optional<std::wstring> name = Unescape(line.substr(0, eq));
    std::string_view typeText = line.substr(eq + 1, colon - eq - 1);
    std::optional<std::string> data = FromHex(line.substr(colon + 1));
    if (!name || !data || typeText.empty() || typeText.size() > 10) return std::nullopt;
    unsigned long long type = 0;
    for (char c : typeText) {
        if (c < '0' || c > '9') return std::nullopt;
        type = type * 10 + static_cast<unsigned>(c - '0');
    }
    if (type > 0xFFFFFFFFull) return std::nullopt;
    return Value{*name, static_cast<DWORD>(type), *data};
}

std::optional<Store> Parse(std::string_view bytes) {
    Store store;
    Key* current = nullptr;
    bool first = true;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (first) {
            if (line != kMagic) return std::nullopt;
            first = false;
        } else if (line.empty()) {
            continue;
        } else if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            std::optional<std::wstring> path = Unescape(line.substr(1, line.size() - 2));
            if (!path) return std::nullopt;
            current = &store[Lower(*path)];
            current->path = *path;
        } else {
            std::optional<Value> value = ParseValue(line);
            if (!value || !current) return std::nullopt;
            current->values[Lower(value->name)] = std::move(*value);
        }
    }
    if (first) return std::nullopt;
    return store;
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

// The stored keys; a missing file is an empty store, so is a corrupt one (reported once).
Store LoadStore() {
    const std::string file = StoreFile();
    int error = 0;
    std::optional<std::string> bytes = atomicfile::ReadAll(file, &error);
    if (!bytes) {
        if (error != ENOENT && error != ENOTDIR && !g_reportedCorrupt) {
            g_reportedCorrupt = true;
            platformlog::Write(1, FormatW(L"registry file %s cannot be read, taken as empty", text::FromUtf8(file)));
        }
        return Store{};
    }
    if (bytes->empty()) return Store{};
    std::optional<Store> store = Parse(*bytes);
    if (!store) {
        if (!g_reportedCorrupt) {
            g_reportedCorrupt = true;
            platformlog::Write(0, FormatW(L"registry file %s is corrupt, taken as empty", text::FromUtf8(file)));
        }
        return Store{};
    }
    return *store;
}

LONG SaveStore(const Store& store) {
    if (!atomicfile::Replace(StoreFile(), Serialize(store))) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
    g_reportedCorrupt = false;
    return ERROR_SUCCESS;
}

// Components without empty parts, joined with '\'.
std::wstring JoinPath(std::wstring_view base, const wchar_t* sub) {
    std::wstring path(base);
    std::wstring_view rest = sub ? std::wstring_view(sub) : std::wstring_view();
    while (!rest.empty()) {
        size_t cut = rest.find(L'\\');
        std::wstring_view part = rest.substr(0, cut);
        rest.remove_prefix(cut == std::wstring_view::npos ? rest.size() : cut + 1);
        if (part.empty()) continue;
        if (!path.empty()) path += L'\\';
        path += part;
    }
    return path;
}

bool Exists(const Store& store, const std::wstring& path) { return path.empty() || store.count(Lower(path)); }

// Adds the key and every key above it that is missing.
void AddKey(Store& store, const std::wstring& path) {
    size_t pos = 0;
    while (pos != std::wstring::npos) {
        pos = path.find(L'\\', pos + 1);
        std::wstring prefix = path.substr(0, pos);
        Key& key = store[Lower(prefix)];
        if (key.path.empty()) key.path = prefix;
    }
}

HKEY NewHandle(std::wstring path, bool writable) {
    HKEY handle = new RegKey{std::move(path), writable};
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
    if (write && !RootWritable()) return ERROR_ACCESS_DENIED;
    std::wstring path = JoinPath(key->path, subKey);
    if (!Exists(LoadStore(), path)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(std::move(path), write);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD, const wchar_t*, DWORD, DWORD access, const void*,
                     HKEY* result, DWORD* disposition) {
    std::lock_guard lock(g_lock);
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!Valid(key)) return ERROR_INVALID_HANDLE;
    const bool write = (access & kWriteAccess) != 0;
    std::wstring path = JoinPath(key->path, subKey);
    if (!RootWritable()) return ERROR_ACCESS_DENIED;
    atomicfile::FolderLock fileLock(StoreFile());
    Store store = LoadStore();
    const bool existed = Exists(store, path);
    if (!existed) {
        AddKey(store, path);
        if (LONG rc = SaveStore(store); rc != ERROR_SUCCESS) return rc;
    }
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(std::move(path), write);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard lock(g_lock);
    if (!Valid(key)) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Store store = LoadStore();
    auto k = store.find(Lower(key->path));
    if (k == store.end()) return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(Lower(valueName ? valueName : L""));
    if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
    const std::string& bytes = v->second.data;
    if (type) *type = v->second.type;
    if (!size) return ERROR_SUCCESS;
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
    if (!data && size) return ERROR_INVALID_PARAMETER;
    if (!RootWritable()) return ERROR_ACCESS_DENIED;
    atomicfile::FolderLock fileLock(StoreFile());
    Store store = LoadStore();
    // A key lost with a corrupt file comes back with its first new value.
    AddKey(store, key->path);
    std::wstring name = valueName ? valueName : L"";
    Value value{name, type, std::string(reinterpret_cast<const char*>(data), data ? size : 0)};
    store[Lower(key->path)].values[Lower(name)] = std::move(value);
    return SaveStore(store);
}

LONG RegFlushKey(HKEY key) {
    std::lock_guard lock(g_lock);
    // Every change is already on disk.
    return Valid(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard lock(g_lock);
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    if (!g_handles.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}
