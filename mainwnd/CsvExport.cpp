#include "mainwnd/CsvExport.h"

#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "mainwnd/DeviceTexts.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/Format.h"
#include "platform/win32/TextCodec.h"

#include <arpa/inet.h>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The kind code 0 to 6 of the device type (TLV 33) and AP operational mode (TLV 35).
int DeviceKind(const ovDevice& device) {
    switch (device.GetDeviceType()) {
    case 1: return 1;
    case 2: return device.GetApMode() == 2 ? 4 : device.GetApMode() == 3 ? 3 : 2;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    default: return 0;
    }
}

std::wstring IPv6Text(const BYTE address[16]) {
    char buffer[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, address, buffer, sizeof buffer);
    return text::FromUtf8(buffer);
}

} // namespace

std::wstring GuardFormula(std::wstring value) {
    if (!value.empty() && std::wstring_view(L"=+-@\t\r").find(value.front()) != std::wstring_view::npos)
        value.insert(value.begin(), L'\'');
    return value;
}

CsvFields DeviceCsvFields(const ovDevice& device) {
    const BYTE* mac = device.GetMac();
    BYTE linkLocal[16], global[16];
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
    for (const ovDevice* device : rows)
        if (device) bytes += CsvLine(DeviceCsvFields(*device));
    return bytes;
}

bool WriteCsvFile(const std::wstring& path, std::string_view bytes) {
    return !path.empty() && atomicfile::Replace(text::ToUtf8(path), bytes);
}
