/*
 * Turns a device into list cells, image indexes and sort results, chosen by DevColumn. Text serves
 * the text columns and Image the two image columns; each gives an empty result for the other kind,
 * so callers can ask IsImage first. Compare reduces its column results to a sign. The image and
 * score functions work from the device's current state and keep nothing.
 */
#include "dialogs/DeviceColumns.h"

#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "platform/win32/CString.h"
#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace devcol {
namespace {

std::wstring Cell(std::wstring_view text) { return std::wstring(text::CutToUtf16(text, kCellUnits)); }

int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The address with its first octet most significant.
std::uint32_t HostOrder(DWORD networkOrder) {
    return ((networkOrder & 0xFF) << 24) | ((networkOrder & 0xFF00) << 8) | ((networkOrder >> 8) & 0xFF00) |
           ((networkOrder >> 24) & 0xFF);
}

// The low hex digit of a key is cloud discovery and the high one controller discovery: 0
// unsupported, 1 off, 2 on.
struct ImageKey {
    int image;
    int key;
};
// First match wins; no match gives image 0.
constexpr ImageKey kDiscoveryKeys[] = {{0, 0x00}, {1, 0x01}, {1, 0x10}, {2, 0x02}, {3, 0x20},
                                       {4, 0x11}, {5, 0x12}, {6, 0x21}, {7, 0x22}};

} // namespace

UINT Title(DevColumn column) {
    switch (column) {
    case DevColumn::Type: return 7016;
    case DevColumn::Model: return 7017;
    case DevColumn::FwVersion: return 7018;
    case DevColumn::Mac: return 7019;
    case DevColumn::Ip: return 7020;
    case DevColumn::SystemName: return 7021;
    case DevColumn::Location: return 7022;
    case DevColumn::Discovery: return 7024;
    }
    return 0;
}

bool IsImage(DevColumn column) { return column == DevColumn::Type || column == DevColumn::Discovery; }

// Model and firmware texts lose their line breaks before the cut, so removed characters do not use
// up cell space.
std::wstring Text(DevColumn column, const ovDevice& device) {
    switch (column) {
    case DevColumn::Model: return Cell(WithoutLineBreaks(device.GetModel()));
    case DevColumn::FwVersion: return Cell(WithoutLineBreaks(device.GetFwVersion()));
    case DevColumn::Mac: return DashedMac(device.GetMac());
    case DevColumn::Ip: return IpToString(device.GetIPv4Address());
    case DevColumn::SystemName: return Cell(device.GetSystemName());
    case DevColumn::Location: return Cell(device.GetLocation());
    case DevColumn::Type:
    case DevColumn::Discovery: break;
    }
    return {};
}

int Image(DevColumn column, const ovDevice& device) {
    if (column == DevColumn::Type) return TypeImage(device);
    if (column == DevColumn::Discovery) return DiscoveryImage(device);
    return -1;
}

int Compare(DevColumn column, const ovDevice& a, const ovDevice& b) {
    switch (column) {
    case DevColumn::Type: return 1;
    case DevColumn::Model: return Sign(CString(a.GetModel()).CompareNoCase(b.GetModel()));
    case DevColumn::FwVersion: return Sign(CString(a.GetFwVersion()).CompareNoCase(b.GetFwVersion()));
    case DevColumn::SystemName: return Sign(CString(a.GetSystemName()).CompareNoCase(b.GetSystemName()));
    case DevColumn::Location: return Sign(CString(a.GetLocation()).CompareNoCase(b.GetLocation()));
    case DevColumn::Mac: return Sign(std::memcmp(a.GetMac(), b.GetMac(), 6));
    case DevColumn::Ip:
        // The subtraction is done in 64 bits; in unsigned 32 bits a smaller first address would
        // wrap round to a large positive number.
        return Sign(static_cast<long long>(HostOrder(a.GetIPv4Address())) - HostOrder(b.GetIPv4Address()));
    case DevColumn::Discovery: return Sign(DiscoveryScore(a) - DiscoveryScore(b));
    }
    return 0;
}

// Type 2 is split by access point mode: mode 2 gives 4, mode 3 gives 3, others 2. With newer
// firmware, mode 2 gives 4 + 6 = 10. An unknown type returns 0 at once, without the firmware
// offset.
int TypeImage(const ovDevice& device) {
    int base = 0;
    switch (device.GetDeviceType()) {
    case 1: base = 1; break;
    case 2: base = device.GetApMode() == 2 ? 4 : device.GetApMode() == 3 ? 3 : 2; break;
    case 3: base = 4; break;
    case 4: base = 5; break;
    case 5: base = 6; break;
    default: return 0;
    }
    return device.IsNewFwAvailable() ? base + 6 : base;
}

// Cloud off and controller on add up to 0x01 + 0x20 = 0x21, which is image 6. The table covers all
// nine possible sums, so a new state or bit needs a new entry there.
int DiscoveryImage(const ovDevice& device) {
    int key = 0;
    if (device.IsSupport(kTlvSkyvane)) key += device.IsSkyvaneOn() ? 0x02 : 0x01;
    if (device.IsSupport(kTlvAcDiscovery)) key += device.IsAcDiscoveryOn() ? 0x20 : 0x10;
    auto match = std::find_if(std::begin(kDiscoveryKeys), std::end(kDiscoveryKeys), [&](const ImageKey& k) { return k.key == key; });
    return match != std::end(kDiscoveryKeys) ? match->image : 0;
}

// The weights rank support before state: cloud alone and on scores 110, controller alone and on
// 120, and both supported but off 200.
int DiscoveryScore(const ovDevice& device) {
    int score = 0;
    if (device.IsSupport(kTlvSkyvane)) score += device.IsSkyvaneOn() ? 110 : 100;
    if (device.IsSupport(kTlvAcDiscovery)) score += device.IsAcDiscoveryOn() ? 120 : 100;
    return score;
}

} // namespace devcol
