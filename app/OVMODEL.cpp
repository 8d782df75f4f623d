#include "app/OVMODEL.h"

void OVMODEL::SetName(std::wstring_view name) {
    std::wstring s(name);
    std::erase(s, L'-');
    std::erase(s, L' ');
    m_szName = s.substr(0, kNameChars);
}

bool OVMODEL::HasNewerFirmware(std::wstring_view fwVersion, std::wstring_view hwVersion) const {
    __FWVERSION__ current;
    current.ParseVersion(fwVersion);
    std::optional<int> hwMajor = hwVersion.empty() ? std::optional<int>(1) : LeadingNumber(hwVersion);
    if (!hwMajor) return false;
    for (auto it = m_Images.rbegin(); it != m_Images.rend(); ++it) {
        const __FWVERSION__& image = **it;
        if (LeadingNumber(image.m_szHwMajorVersion) == hwMajor && image.IsNewerThan(current)) return true;
    }
    return false;
}
