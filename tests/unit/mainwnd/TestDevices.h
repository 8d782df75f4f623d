#pragma once
// Device records for the tests of the device list's logic, built field by field.
#include "core/device/ovDevice.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace listtest {

inline std::unique_ptr<ovDevice> NewDevice(std::array<BYTE, 6> mac) {
    return std::make_unique<ovDevice>(mac.data(), mac.data());
}

// A device whose MAC ends in the byte n (02-00-00-00-00-n).
inline std::unique_ptr<ovDevice> NumberedDevice(BYTE n) { return NewDevice({0x02, 0, 0, 0, 0, n}); }

inline void SetIPv4(ovDevice& d, std::array<BYTE, 4> address) { d.SetIPv4Address(address.data()); }

inline void Support(ovDevice& d, std::initializer_list<odp_type_t> types) {
    for (odp_type_t t : types) d.AddSupportedType(t);
}

// The raw pointers of owned records, in the same order.
inline std::vector<ovDevice*> Pointers(const std::vector<std::unique_ptr<ovDevice>>& devices) {
    std::vector<ovDevice*> out;
    for (const auto& d : devices) out.push_back(d.get());
    return out;
}

} // namespace listtest
