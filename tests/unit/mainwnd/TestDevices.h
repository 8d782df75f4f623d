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

// The CSV export's three devices: an access point without addresses, a switch with all of
// them, and an access point in mode 3 whose texts look like formulas
// (tests/fixtures/csv/three-devices.csv).
inline std::vector<std::unique_ptr<ovDevice>> ThreeCsvDevices() {
    std::vector<std::unique_ptr<ovDevice>> devices;
    auto ap = NewDevice({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    ap->SetDeviceType(2);
    ap->SetApMode(1);
    ap->SetModel("OAP-100\r\n");
    ap->SetFwVersion("V4.5.1");
    ap->SetSystemName(std::wstring_view(L"Lab \"A\""));
    ap->SetLocation("\xC9tage 3");
    ap->SetHwVersion("1.0");
    auto sw = NumberedDevice(2);
    sw->SetDeviceType(1);
    sw->SetModel("OSW-24");
    sw->SetFwVersion("V1.2");
    SetIPv4(*sw, {192, 168, 1, 1});
    sw->SetSystemName(std::wstring_view(L"Core"));
    sw->SetSerialNumber("SN-ABC");
    sw->SetHwVersion("2.0");
    const BYTE linkLocal[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const BYTE global[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    sw->SetIPv6LinkLocal(linkLocal);
    sw->SetIPv6Global(global);
    auto formulas = NumberedDevice(3);
    formulas->SetDeviceType(2);
    formulas->SetApMode(3);
    formulas->SetModel("OAP\r\n300");
    SetIPv4(*formulas, {10, 0, 0, 1});
    formulas->SetSystemName(std::wstring_view(L"=SUM(A1)"));
    formulas->SetLocation("-5");
    formulas->SetSerialNumber("@x");
    formulas->SetHwVersion("+1");
    devices.push_back(std::move(ap));
    devices.push_back(std::move(sw));
    devices.push_back(std::move(formulas));
    return devices;
}

// The AP Wizard hand-off's rows of types 2, 1 and 2: an access point with a two-line model and
// no address, a switch, an access point in mode 3 (tests/fixtures/xml/aplist-three-rows.xml).
inline std::vector<std::unique_ptr<ovDevice>> ThreeApRows() {
    std::vector<std::unique_ptr<ovDevice>> rows;
    rows.push_back(NewDevice({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    rows.back()->SetDeviceType(2);
    rows.back()->SetModel("OAP\r\n3600");
    rows.push_back(NumberedDevice(2));
    rows.back()->SetDeviceType(1);
    rows.back()->SetModel("OSW-24");
    rows.push_back(NumberedDevice(3));
    rows.back()->SetDeviceType(2);
    rows.back()->SetApMode(3);
    rows.back()->SetModel("OAP-100");
    SetIPv4(*rows.back(), {192, 0, 2, 7});
    return rows;
}

// The raw pointers of owned records, in the same order.
inline std::vector<ovDevice*> Pointers(const std::vector<std::unique_ptr<ovDevice>>& devices) {
    std::vector<ovDevice*> out;
    for (const auto& d : devices) out.push_back(d.get());
    return out;
}

} // namespace listtest
