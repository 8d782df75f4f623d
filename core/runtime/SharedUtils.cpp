/*
 * Converts paths, addresses and text between the forms the program needs, keeping no state between
 * calls. The path helpers cut at the last separator and build on each other: the application
 * folder is the parent of the program path. That path is read from the /proc/self/exe link on each
 * call, and the version query answers only for a file that turns out to be that same program. Wide
 * text becomes UTF-8 wherever a path goes to the file system.
 */
#include "core/runtime/SharedUtils.h"

#include "platform/win32/TextCodec.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace {

constexpr std::wstring_view kSeparators = L"\\/";

// The error_code overload turns a failed link read into an empty path instead of an exception;
// IsProgramFile tests for it.
std::filesystem::path ProgramFile() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

// A bare file name is looked for in the program's folder first, as the loader does.
bool IsProgramFile(std::wstring_view path) {
    std::filesystem::path exe = ProgramFile();
    if (exe.empty() || path.empty()) return false;
    std::filesystem::path file(text::ToUtf8(path));
    if (path.find_first_of(kSeparators) == std::wstring_view::npos) file = exe.parent_path() / file;
    std::error_code ec;
    // Compares the files themselves, so another spelling of the path or a link to the program
    // matches too. A missing file sets ec and gives false.
    return std::filesystem::equivalent(exe, file, ec) && !ec;
}

} // namespace

void GetAppFolder(std::wstring& out) { out = GetParentFolder(GetProgramPath()); }

std::wstring GetProgramPath() { return text::FromUtf8(ProgramFile().string()); }

std::wstring GetParentFolder(std::wstring_view path) {
    size_t last = path.find_last_of(kSeparators);
    if (last == std::wstring_view::npos) return {};
    std::wstring parent(path.substr(0, last));
    // A relative path gains the separator as well: "dir/file" gives "dir/", while "C:\a\b" gives
    // "C:\a" unchanged.
    if (parent.find_first_of(kSeparators) == std::wstring::npos) parent += path[last];
    if (parent == L"\\") return {};
    return parent;
}

std::wstring GetFileNameFromPath(std::wstring_view path) {
    size_t last = path.find_last_of(kSeparators);
    return std::wstring(last == std::wstring_view::npos ? path : path.substr(last + 1));
}

std::wstring GetUrlFileName(std::wstring_view url) {
    size_t last = url.rfind(L'/');
    return std::wstring(last == std::wstring_view::npos ? url : url.substr(last + 1));
}

std::wstring GetFileTitleFromPath(std::wstring_view path) {
    std::wstring name = GetFileNameFromPath(path);
    // "a.b.txt" gives "a.b", and a name with its only dot in front, such as ".cfg", gives an empty
    // title.
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

bool IsFileExist(std::wstring_view path) {
    struct stat st {};
    return !path.empty() && ::stat(text::ToUtf8(path).c_str(), &st) == 0;
}

void GetFileVersionWords(int selector, std::wstring_view path, DWORD* w1, DWORD* w2, DWORD* w3, DWORD* w4) {
    if ((selector != 1 && selector != 2) || !IsProgramFile(path)) return;
    if (w1) *w1 = TUL_VERSION_MAJOR;
    if (w2) *w2 = TUL_VERSION_MINOR;
    if (w3) *w3 = TUL_VERSION_PATCH;
    if (w4) *w4 = 0;
}

std::wstring IpToString(std::uint32_t addressNetworkOrder) {
    unsigned char b[4];
    // Copying the bytes keeps their memory order, so the text is the same on hosts of either byte
    // order.
    std::memcpy(b, &addressNetworkOrder, 4);
    return FormatW(L"%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

std::wstring DashedMac(const BYTE* mac) {
    return FormatW(L"%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

std::wstring WithoutLineBreaks(std::wstring_view text) {
    std::wstring out(text);
    std::erase_if(out, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return out;
}

int MultiByteToWideText(bool utf8, wchar_t* out, int outLength, const char* in, int inLength) {
    if (out && outLength <= 0) return 0;
    // Cleared first, so the failure returns below leave an empty text.
    if (out) out[0] = L'\0';
    if (!in || inLength < -1) return 0;
    // With -1 the NUL is part of the input and of the count: "ab" counts 3, but 2 with inLength 2.
    std::string_view bytes = inLength == -1 ? std::string_view(in, std::strlen(in) + 1)
                                            : std::string_view(in, static_cast<size_t>(inLength));
    std::wstring wide = utf8 ? text::FromUtf8(bytes) : text::FromLatin1(bytes);
    const int count = static_cast<int>(wide.size());
    if (!out) return count;
    if (count > outLength) return 0;
    std::wmemcpy(out, wide.data(), wide.size());
    // An exact fit succeeds without an added NUL, so a caller passing an explicit length must
    // leave room for one or use the count.
    if (count < outLength) out[count] = L'\0';
    return count;
}

int Utf8ToWide(wchar_t* out, int outLength, const char* in, int inLength) {
    return MultiByteToWideText(true, out, outLength, in, inLength);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 'a' is 97, so it gives 10. Characters outside the hexadecimal digits aren't rejected: 'g'
    // gives 16.
    return c - 87;
}

BYTE HexByteToInt(char high, char low) {
    return static_cast<BYTE>(static_cast<unsigned>(HexDigitValue(high) * 16 + HexDigitValue(low)) & 0xFF);
}

// Both limits are tested before source[n] is read, so a source of count characters needs no NUL. A
// null source gives an empty text.
void CopyString260(wchar_t* out, const wchar_t* source, size_t count) {
    if (!out) return;
    size_t n = 0;
    if (source)
        while (n < count && n < kPathBuffer - 1 && source[n] != L'\0') ++n;
    if (n) std::wmemcpy(out, source, n);
    out[n] = L'\0';
}
