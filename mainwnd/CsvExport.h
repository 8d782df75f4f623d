#pragma once
// The device list as a CSV file: UTF-8 with a byte-order mark, CR LF after every line, every
// field in double quotes, ten columns in a fixed order whatever the list's display order.
#include "platform/win32/WinTypes.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

class ovDevice;

inline constexpr size_t kCsvColumns = 10;
using CsvFields = std::array<std::wstring, kCsvColumns>;

// String ids of the column titles, in file order: Type, Model, Firmware Version, MAC Address,
// IP Address, System Name, Location, Serial Number, Hardware Version, IPv6 Address.
inline constexpr std::array<UINT, kCsvColumns> kCsvTitleIds = {7016, 7017, 7018, 7019, 7020,
                                                              7021, 7022, 7025, 7026, 7279};

// A text that a spreadsheet would run as a formula (it begins with '=', '+', '-', '@', TAB or
// CR) gets a single quote in front; any other text stays as it is.
std::wstring GuardFormula(std::wstring value);
// The device's line: the device kind, model and firmware version without line breaks, MAC,
// IPv4, System Name, Location, serial number, hardware version and "link-local / global"
// IPv6. The texts the device reported are guarded.
CsvFields DeviceCsvFields(const ovDevice& device);
// One line in UTF-8: each field quoted with its quotes doubled, commas between, CR LF.
std::string CsvLine(std::span<const std::wstring> fields);
// The file: the mark, the title line, then one line per device in the given order.
std::string CsvDocument(const CsvFields& titles, std::span<ovDevice* const> rows);
// Replaces the file at path with the bytes; false when it could not be written whole (any
// earlier file then stays as it was).
bool WriteCsvFile(const std::wstring& path, std::string_view bytes);
