/*
 * Turns device rows into one UTF-8 byte string and writes it to disk. CsvDocument puts the mark
 * and title line first, then passes each row through DeviceCsvFields and CsvLine, and WriteCsvFile
 * replaces the target only once the whole document is in memory. The functions share no state.
 */
#include "mainwnd/CsvExport.h"

#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "mainwnd/DeviceCells.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/Format.h"
#include "platform/win32/TextCodec.h"

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::wstring GuardFormula(std::wstring value) {
    if (!value.empty() && std::wstring_view(L"=+-@\t\r").find(value.front()) != std::wstring_view::npos)
        value.insert(value.begin(), L'\'');
    return value;
}

CsvFields DeviceCsvFields(const ovDevice& device) {
    const BYTE* mac = device.GetMac();
    BYTE linkLocal[16], global[16];
    // Line breaks go before the guard, so "\r=1" becomes "=1" and then "'=1".
    return {
        FormatW(L"%d", DeviceKind(device)),
        GuardFormula(WithoutLineBreaks(device.GetModel())),
        GuardFormula(WithoutLineBreaks(device.GetFwVersion())),
        DashedMac(mac),
        IpToString(device.GetIPv4Address()),
        GuardFormula(device.GetSystemName()),
        GuardFormula(device.GetLocation()),
        GuardFormula(device.GetSerialNumber()),
        GuardFormula(device.GetHwVersion()),
        IPv6Text(device.GetIPv6LinkLocal(linkLocal)) + L" / " + IPv6Text(device.GetIPv6Global(global)),
    };
}

std::string CsvLine(std::span<const std::wstring> fields) {
    std::wstring line;
    for (const std::wstring& field : fields) {
        // Even an empty first field leaves its two quotes in the line, so emptiness reliably marks
        // the first field.
        if (!line.empty()) line += L',';
        line += L'"';
        for (wchar_t c : field) line += c == L'"' ? std::wstring_view(L"\"\"") : std::wstring_view(&c, 1);
        line += L'"';
    }
    return text::ToUtf8(line) + "\r\n";
}

std::string CsvDocument(const CsvFields& titles, std::span<ovDevice* const> rows) {
    std::string bytes(kByteOrderMark);
    bytes += CsvLine(titles);
    // Null entries are skipped and give no line.
    for (const ovDevice* device : rows)
        if (device) bytes += CsvLine(DeviceCsvFields(*device));
    return bytes;
}

bool WriteCsvFile(const std::wstring& path, std::string_view bytes) {
    // An empty path fails without touching the disk.
    return !path.empty() && atomicfile::Replace(text::ToUtf8(path), bytes);
}
