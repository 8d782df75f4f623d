/*
 * Passes the listed devices to an external tool by way of an XML file. HandOffToApw names the file
 * after the local time, has WriteApwList build and save it, and gives the resulting path to
 * StartApwTool. An empty string stands for "no tool" or "no list" throughout, so a list that
 * cannot be written still leads to a start of the tool, just without arguments.
 */
#include "mainwnd/ApwHandOff.h"

#include "app/RegistryAccess.h"
#include "core/base/TulLog.h"
#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "platform/msxml/XmlDocument.h"
#include "platform/win32/Format.h"
#include "platform/win32/SpecialFolders.h"
#include "platform/win32/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Upper limit, in UTF-16 units, for the adapter and model texts in the list.
constexpr size_t kTextUnits = 259;

// The opening function is a parameter so that one lookup serves both registry views.
std::wstring ReadExecPath(HKEY (*open)(HKEY, const wchar_t*, bool, bool), const wchar_t* logFormat) {
    const std::wstring keyPath = FormatW(L"SOFTWARE\\%s\\%s", L"OrVEX", L"APW");
    HKEY key = open(HKEY_LOCAL_MACHINE, keyPath.c_str(), false, false);
    std::wstring path = RegReadString(key, L"ExecPath", L"");
    TulLog(2, logFormat, path);
    if (key) RegCloseKey(key);
    return path;
}

std::wstring Cut(std::wstring_view text) { return std::wstring(text::CutToUtf16(text, kTextUnits)); }

void BuildList(XmlDocument& doc, const std::wstring& adapter, std::span<ovDevice* const> rows) {
    doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version='1.0' encoding='utf-8'"));
    XmlNode root = doc.AppendChild(doc.CreateElement(L"resources"));
    root.SetAttribute(L"nic-desc", Cut(adapter));
    for (const ovDevice* device : rows) {
        // Null entries and devices of other types are skipped, so a list may end up with a root
        // element and no devices.
        if (!device || device->GetDeviceType() != 2) continue;
        const BYTE* mac = device->GetMac();
        // The text nodes are pure layout: they put each device on its own indented line.
        root.AppendChild(doc.CreateTextNode(L"\r\n\t"));
        XmlNode element = doc.CreateElement(L"device");
        element.SetAttribute(L"model", Cut(WithoutLineBreaks(device->GetModel())));
        // Two digits per byte with leading zeros keep the text at 12 characters: bytes 0, 26, 43,
        // 60, 77, 94 give 001A2B3C4D5E.
        element.SetAttribute(L"mac", FormatW(L"%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]));
        element.AppendChild(doc.CreateTextNode(IpToString(device->GetIPv4Address())));
        root.AppendChild(element);
    }
    root.AppendChild(doc.CreateTextNode(L"\r\n"));
}

int CreateNew(const std::string& path) {
    // O_EXCL makes the call fail with EEXIST if the name exists in any form, even as a dangling
    // link. O_CLOEXEC keeps the descriptor out of the tool started later.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

} // namespace

std::wstring FindApwTool() {
    std::wstring path = ReadExecPath(RegOpenOrCreateKey64, L"APW x64 FullPath = %s");
    if (path.empty()) path = ReadExecPath(RegOpenOrCreateKey32, L"APW x86 FullPath = %s");
    return path;
}

std::wstring ApwListName(const std::tm& t) {
    // tm counts years from 1900 and months from 0, hence the additions: tm_year 100 prints as 2000
    // and tm_mon 0 as 01.
    return FormatW(L"tul-exports_%04d%02d%02d-%02d%02d%02d.xml", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                   t.tm_min, t.tm_sec);
}

std::wstring WriteApwList(const std::wstring& folder, const std::wstring& name, const std::wstring& adapter,
                          std::span<ovDevice* const> rows) {
    std::string dir = text::ToUtf8(folder);
    std::string path = dir + "/" + text::ToUtf8(name);
    int fd = CreateNew(path);
    std::string privateDir;
    // Only a taken name leads to the second attempt; other errors, such as a missing folder, go
    // straight to the failure branch.
    if (fd < 0 && errno == EEXIST) {
        // Taken, by an earlier click in the same second or by something planted: a folder of our own.
        std::string pattern = dir + "/tul-exports-XXXXXX";
        // mkdtemp replaces the six X characters in the buffer itself, so pattern holds the real
        // folder name afterwards. The folder is accessible to the current user alone.
        if (::mkdtemp(pattern.data())) {
            privateDir = pattern;
            path = privateDir + "/" + text::ToUtf8(name);
            fd = CreateNew(path);
        }
    }
    if (fd < 0) {
        // Saved at once, because logging and rmdir may overwrite errno.
        const int error = errno;
        TulLog(0, L"cannot create the AP list %s, error code = %d", text::FromUtf8(path), error);
        if (!privateDir.empty()) ::rmdir(privateDir.c_str());
        return std::wstring();
    }
    XmlDocument doc;
    BuildList(doc, adapter, rows);
    const bool saved = doc.Save(fd);
    // close comes first in the condition so that it runs even after a failed save. Its own error
    // counts too, since a write error may surface only there.
    if (::close(fd) != 0 || !saved) {
        TulLog(0, L"cannot save the AP list %s", text::FromUtf8(path));
        ::unlink(path.c_str());
        // rmdir removes only empty folders, so the file has to be unlinked before this.
        if (!privateDir.empty()) ::rmdir(privateDir.c_str());
        return std::wstring();
    }
    return text::FromUtf8(path);
}

process::Child StartApwTool(const std::wstring& tool, const std::wstring& list) {
    process::Spec spec;
    spec.program = text::ToUtf8(tool);
    // Option and path are separate arguments, so a path with spaces needs no quoting.
    if (!list.empty()) spec.args = {"-aplist", text::ToUtf8(list)};
    if (const std::wstring folder = GetParentFolder(tool); !folder.empty()) spec.folder = text::ToUtf8(folder);
    return process::Start(spec);
}

process::Child HandOffToApw(const std::wstring& tool, const std::wstring& adapter, std::span<ovDevice* const> rows) {
    if (rows.empty()) {
        TulLog(2, L"call APW not param.");
        return StartApwTool(tool, std::wstring());
    }
    const std::time_t now = std::time(nullptr);
    // Fills the local structure instead of the static one that localtime shares between callers.
    std::tm local{};
    localtime_r(&now, &local);
    const std::wstring list = WriteApwList(GetTempFolder(), ApwListName(local), adapter, rows);
    if (!list.empty()) TulLog(2, L"call APW szParam %s", list);
    return StartApwTool(tool, list);
}
