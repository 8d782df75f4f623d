/*
 * Sorts list rows by copies of their values instead of the live records. Add has to be called for
 * the rows before the sort starts; it reads one key per row for the snapshot's column. The list
 * then calls CompareItems, which finds the snapshot through its last argument and compares the
 * stored keys.
 */
#include "mainwnd/SortSnapshot.h"

#include "core/device/ovDevice.h"
#include "platform/win32/CaseFold.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

constexpr DWORD kReceivedSerialNumber = 0x200000;

// The type counts most, then the mode, the locator and new firmware. Type 2, mode 1, locator on
// and a firmware value of 1 give 400 + 50 + 5 + 1 = 456.
long long TypeWeight(const ovDevice& d) {
    return static_cast<long long>(d.GetDeviceType()) * 200 + static_cast<long long>(d.GetApMode()) * 50 +
           (d.IsLocatorOn() ? 5 : 0) + d.IsNewFwAvailable();
}

// Supporting both with only the first on gives 110 + 100 = 210, with only the second on 100 + 120
// = 220, and with both on 230. A device supporting neither gets 0.
long long DiscoveryWeight(const ovDevice& d) {
    long long weight = 0;
    if (d.IsSupport(45)) weight += d.IsSkyvaneOn() ? 110 : 100;
    if (d.IsSupport(46)) weight += d.IsAcDiscoveryOn() ? 120 : 100;
    return weight;
}

// Text is compared before the number, so this weight only separates equal serial numbers, such as
// empty ones: 0 without support, 100 with it, 150 once the number was received too.
long long SerialWeight(const ovDevice& d) {
    return (d.IsSupport(41) ? 100 : 0) + (d.HasReceived(kReceivedSerialNumber) ? 50 : 0);
}

} // namespace

SortKey ReadSortKey(const ovDevice& d, DWORD mask) {
    SortKey key;
    switch (mask) {
    case 0x2: key.number = TypeWeight(d); break;
    case 0x4: key.text = text::FoldCase(d.GetModel()); break;
    case 0x8: key.text = text::FoldCase(d.GetFwVersion()); break;
    case 0x10: std::memcpy(key.bytes.data(), d.GetMac(), 6); break;
    case 0x20: key.number = ntohl(d.GetIPv4Address()); break;
    case 0x40: key.text = text::FoldCase(d.GetSystemName()); break;
    case 0x80: key.text = text::FoldCase(d.GetLocation()); break;
    case 0x100: key.text = text::FoldCase(d.GetStatus()); break;
    case 0x200: key.number = DiscoveryWeight(d); break;
    case 0x400:
        key.text = text::FoldCase(d.GetSerialNumber());
        key.number = SerialWeight(d);
        break;
    case 0x800: key.text = text::FoldCase(d.GetHwVersion()); break;
    case 0x1000: d.GetIPv6LinkLocal(key.bytes.data()); break;
    default: break;
    }
    return key;
}

int CompareSortKeys(const SortKey& a, const SortKey& b) {
    const auto order = a <=> b;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void SortSnapshot::Add(LPARAM item, const ovDevice* device) {
    m_keys[item] = device ? ReadSortKey(*device, m_mask) : SortKey();
}

int SortSnapshot::Compare(LPARAM first, LPARAM second) const {
    const auto a = m_keys.find(first), b = m_keys.find(second);
    // Decided before the direction is looked at, so rows without a key stay last in a descending
    // sort too. If only the first is missing the result is 1, if both are it is 0.
    if (a == m_keys.end() || b == m_keys.end()) return (a == m_keys.end()) - (b == m_keys.end());
    // Descending order swaps the operands, so equal keys still give 0.
    return m_ascending ? CompareSortKeys(a->second, b->second) : CompareSortKeys(b->second, a->second);
}

int SortSnapshot::CompareItems(LPARAM first, LPARAM second, LPARAM snapshot) {
    return reinterpret_cast<const SortSnapshot*>(snapshot)->Compare(first, second);
}
