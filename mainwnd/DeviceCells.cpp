/*
 * Computes what a row displays from the device's current values, keeping no state of its own.
 * DeviceKind is the base for TypeImage, which shifts the kind into other image ranges, while the
 * discovery image comes from a key built of two switches. CellText picks the text by column mask
 * and sends the free texts through FitCell, so they stay within the cell limit.
 */
#include "mainwnd/DeviceCells.h"

#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "mainwnd/DeviceTexts.h"
#include "platform/win32/Format.h"

#include <arpa/inet.h>

namespace {

constexpr size_t kCellUnits = 259;

struct DiscoveryImage {
    int image;
    int key;
};
// Low digit for TLV 45, high digit for TLV 46: 0 unsupported, 1 off, 2 on. The nine rows cover
// every combination; a single switch that is off shows image 1 whichever it is.
constexpr DiscoveryImage DiscoveryImageTable[] = {{0, 0},    {1, 0x1},  {1, 0x10}, {2, 0x2}, {3, 0x20},
                                                  {4, 0x11}, {5, 0x12}, {6, 0x21}, {7, 0x22}};

size_t Utf16Units(wchar_t c) { return static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1; }

} // namespace

// Type 2 is split by its AP mode, and its mode 2 shares kind 4 with type 3. Unknown types give 0.
int DeviceKind(const ovDevice& device) {
    switch (device.GetDeviceType()) {
    case 1: return 1;
    case 2:
        switch (device.GetApMode()) {
        case 2: return 4;
        case 3: return 3;
        default: return 2;
        }
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    default: return 0;
    }
}

int TypeImage(const ovDevice& device, bool newFirmware) {
    const int kind = DeviceKind(device);
    if (kind == 0) return 0;
    // The locator wins over new firmware: kind 2 gives 8 when lit, otherwise 14 with newer
    // firmware.
    if (device.IsLocatorOn()) return kind + 6;
    if (newFirmware && device.IsNewFwAvailable()) return kind + 12;
    return kind;
}

int GetDiscoveryImage(const ovDevice* device) {
    if (!device) return 0;
    int key = 0;
    if (device->IsSupport(45)) key |= device->IsSkyvaneOn() ? 0x2 : 0x1;
    // With both supported, 45 on and 46 off, the key is 0x2 | 0x10 = 0x12, image 5.
    if (device->IsSupport(46)) key |= device->IsAcDiscoveryOn() ? 0x20 : 0x10;
    for (const DiscoveryImage& row : DiscoveryImageTable)
        if (row.key == key) return row.image;
    return 0;
}

int SerialImage(const ovDevice& device) { return device.IsSupport(41) ? 3 : -1; }

std::wstring FitCell(std::wstring text) {
    size_t total = 0;
    for (wchar_t c : text) total += Utf16Units(c);
    if (total <= kCellUnits) return text;
    // What fits before the ellipsis, never half a surrogate pair.
    size_t kept = 0, i = 0;
    while (i < text.size() && kept + Utf16Units(text[i]) <= kCellUnits - 1) kept += Utf16Units(text[i++]);
    // 300 one-unit characters keep 258 and end at 259 with the ellipsis. If a two-unit character
    // would start after 257, it is dropped and the result has 258.
    text.resize(i);
    text += L'\u2026';
    return text;
}

std::wstring IPv6Text(const BYTE address[16]) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, address, text, sizeof text);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

std::wstring CellText(const ovDevice& device, DWORD mask) {
    switch (mask) {
    case COL_MODEL: return FitCell(WithoutLineBreaks(device.GetModel()));
    case COL_FW: return FitCell(WithoutLineBreaks(device.GetFwVersion()));
    case COL_MAC: return DashedMac(device.GetMac());
    case COL_IP: return IpToString(device.GetIPv4Address());
    case COL_SYSNAME: return FitCell(device.GetSystemName());
    case COL_LOCATION: return FitCell(device.GetLocation());
    case COL_STATUS: return FitCell(device.GetStatus());
    case COL_SN: return FitCell(device.GetSerialNumber());
    case COL_HW: return FitCell(device.GetHwVersion());
    case COL_IPV6: {
        BYTE linkLocal[16], global[16];
        return FormatW(L"%s / %s", IPv6Text(device.GetIPv6LinkLocal(linkLocal)), IPv6Text(device.GetIPv6Global(global)));
    }
    // The match is on one exact mask, so image columns and combined masks give an empty text.
    default: return {};
    }
}
