#pragma once
// OVMODEL: one device model of the firmware catalogue and its images, in document order.
#include "app/FWVERSION.h"

#include <list>
#include <memory>
#include <string>
#include <string_view>

class ovDevice;

struct OVMODEL {
    static constexpr size_t kNameChars = 63;

    std::wstring m_szName;
    std::list<std::unique_ptr<__FWVERSION__>> m_Images;

    // Stores the catalogue's model name without its "-" and " ", cut to the field.
    void SetName(std::wstring_view name);
    // True when an image of the device's hardware generation is newer than its firmware.
    // An empty hardware text is generation 1; a text that does not begin with a number
    // matches no image, and neither does an image whose generation text is not a number.
    bool HasNewerFirmware(std::wstring_view fwVersion, std::wstring_view hwVersion) const;
    // Recomputes the device's newer-firmware flag against this model's images.
    void CheckNewerFirmware(ovDevice* device) const;
};
