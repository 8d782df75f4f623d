#pragma once
// The search of the firmware catalogue for the online upgrade: the newest image of a model for a
// device's hardware generation, and the text the dialog shows for an image.
#include "app/OVMODEL.h"

#include <optional>
#include <string>
#include <string_view>

// The generation of a hardware version text ("%d.%d"): an empty text is generation 1, a text that
// does not begin with a number has none.
std::optional<int> HardwareMajorVersion(std::wstring_view hwVersion);

// The model's newest image (by major, minor, patch, build; the first of equal ones) whose
// hardware_major_version is the device's generation; null when there is none. A device or an
// image without a generation matches nothing.
const __FWVERSION__* FindNewestFirmware(const OVMODEL& model, std::wstring_view hwVersion);

// "4.80(QRST.4)": major, minor and patch side by side, the model code and the build.
std::wstring FormatFirmwareVersion(const __FWVERSION__& image);
