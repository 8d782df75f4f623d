/*
 * Decides whether a device has newer firmware by comparing it with the model's images of the same
 * hardware generation.
 */
#include "app/OVMODEL.h"

#include "core/device/ovDevice.h"

void OVMODEL::SetName(std::wstring_view name) {
    std::wstring s(name);
    std::erase(s, L'-');
    std::erase(s, L' ');
    // Cut after the removal, so "-" and " " do not count towards the 63 characters.
    m_szName = s.substr(0, kNameChars);
}

bool OVMODEL::HasNewerFirmware(std::wstring_view fwVersion, std::wstring_view hwVersion) const {
    __FWVERSION__ current;
    current.ParseVersion(fwVersion);
    std::optional<int> hwMajor = hwVersion.empty() ? std::optional<int>(1) : __FWVERSION__::LeadingNumber(hwVersion);
    // Without this return, an image whose generation is no number would match too, since two empty
    // optionals compare equal.
    if (!hwMajor) return false;
    for (auto it = m_Images.rbegin(); it != m_Images.rend(); ++it) {
        const __FWVERSION__& image = **it;
        if (__FWVERSION__::LeadingNumber(image.m_szHwMajorVersion) == hwMajor && image.IsNewerThan(current)) return true;
    }
    return false;
}

void OVMODEL::CheckNewerFirmware(ovDevice* device) const {
    // Cleared first, so a flag from an earlier check does not outlive an update.
    device->ClearNewFwAvailable();
    if (HasNewerFirmware(device->GetFwVersion(), device->GetHwVersion())) device->SetNewFwAvailable();
}
