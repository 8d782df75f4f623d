#pragma once
// The columns the device lists of the operation dialogs show: title, cell content and sort rule
// of each, and the two device images (type and controller discovery) the main list shares.
#include "core/protocol/odp_tlv.h"
#include "platform/win32/WinTypes.h"

#include <string>
#include <string_view>

class ovDevice;

enum class DevColumn { Type, Model, FwVersion, Mac, Ip, SystemName, Location, Discovery };

inline constexpr odp_type_t kTlvExplicitSave = 34;
inline constexpr odp_type_t kTlvSkyvane = 45;
inline constexpr odp_type_t kTlvAcDiscovery = 46;

namespace devcol {

// A cell holds 259 UTF-16 units (a buffer of 260 with its terminator); longer texts are cut.
inline constexpr size_t kCellUnits = 259;

UINT Title(DevColumn column);
bool IsImage(DevColumn column);
// The text of a text column, cut to the cell.
std::wstring Text(DevColumn column, const ovDevice& device);
// The image index of an image column.
int Image(DevColumn column, const ovDevice& device);
// <0, 0, >0 by the column's rule; the Type column orders nothing and answers 1.
int Compare(DevColumn column, const ovDevice& first, const ovDevice& second);

// 0 to 12: the type's base image, plus 6 with a newer firmware in the catalogue.
int TypeImage(const ovDevice& device);
// 0 to 7 from the support and state of cloud (TLV 45) and controller (TLV 46) discovery.
int DiscoveryImage(const ovDevice& device);
// The Controller Discovery sort score: 0, 100, 110, 120, 200, 210, 220 or 230.
int DiscoveryScore(const ovDevice& device);

} // namespace devcol
