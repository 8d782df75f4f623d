#pragma once
// What the cells of a device row show: the device kind and its Type image, the Controller
// Discovery and Serial Number images, the texts, and the device tests the list and the reply
// handlers share (with the poller's IsOldFirmware and IsPollerExemptMac).
#include "app/DevicePoller.h"
#include "platform/win32/WinTypes.h"

#include <string>
#include <string_view>

class ovDevice;

// Column masks of the device list.
inline constexpr DWORD COL_CHECK = 0x1;
inline constexpr DWORD COL_TYPE = 0x2;
inline constexpr DWORD COL_MODEL = 0x4;
inline constexpr DWORD COL_FW = 0x8;
inline constexpr DWORD COL_MAC = 0x10;
inline constexpr DWORD COL_IP = 0x20;
inline constexpr DWORD COL_SYSNAME = 0x40;
inline constexpr DWORD COL_LOCATION = 0x80;
inline constexpr DWORD COL_STATUS = 0x100;
inline constexpr DWORD COL_DISCOVERY = 0x200;
inline constexpr DWORD COL_SN = 0x400;
inline constexpr DWORD COL_HW = 0x800;
inline constexpr DWORD COL_IPV6 = 0x1000;

// Received-TLV bit of the serial number (TLV 41).
inline constexpr DWORD RECEIVED_SN = 0x200000;

// The kind 0 to 6 of the device type (TLV 33) and the AP operational mode (TLV 35).
int DeviceKind(const ovDevice& device);
// The Type image: the kind, + 6 with the locator LED on, else + 12 with a newer firmware when
// asked for; kind 0 always shows 0.
int TypeImage(const ovDevice& device, bool newFirmware);
// The Controller Discovery image 0 to 7 of the two discovery switches.
int GetDiscoveryImage(const ovDevice* device);
// The Serial Number cell's image: -1 without TLV 41 (no button), else 3.
int SerialImage(const ovDevice& device);

// The text of a text column (model, firmware, MAC, IPv4, names, status, serial number,
// hardware, IPv6), as a cell holds it: at most 259 UTF-16 units.
std::wstring CellText(const ovDevice& device, DWORD mask);
// A text cut to a cell's 259 UTF-16 units; a cut text ends in an ellipsis.
std::wstring FitCell(std::wstring text);
std::wstring IPv6Text(const BYTE address[16]);
