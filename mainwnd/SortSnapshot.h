#pragma once
// The sort keys of the device list's rows for one column, each read from its record once.
// Core threads rewrite the records' texts while the list sorts; comparing these copies gives
// the same answer for a pair every time, so the order is a strict weak one.
#include "platform/win32/WinTypes.h"

#include <array>
#include <compare>
#include <string>
#include <unordered_map>

class ovDevice;

// One device's key for one column. Keys compare by text (folded to lower case), then
// number, then bytes; a column fills only what it sorts by.
struct SortKey {
    std::wstring text;
    long long number = 0;
    std::array<BYTE, 16> bytes{};

    auto operator<=>(const SortKey&) const = default;
};

// The key of the column with that mask. The tick column and unknown masks give the empty key:
// every device compares equal there.
SortKey ReadSortKey(const ovDevice& device, DWORD mask);
// a against b: -1 when a goes first, 1 when b does, 0 when equal.
int CompareSortKeys(const SortKey& a, const SortKey& b);

class SortSnapshot {
public:
    SortSnapshot(DWORD mask, bool ascending) : m_mask(mask), m_ascending(ascending) {}

    // Reads the key of a row's device (the row's item data); a row without a device gets the
    // empty key.
    void Add(LPARAM item, const ovDevice* device);
    // The two rows in the snapshot's direction: negative when first goes first. Rows that were
    // not added go after every added row.
    int Compare(LPARAM first, LPARAM second) const;
    // The list's comparison (sortData: the snapshot).
    static int CompareItems(LPARAM first, LPARAM second, LPARAM snapshot);

private:
    DWORD m_mask;
    bool m_ascending;
    std::unordered_map<LPARAM, SortKey> m_keys;
};
