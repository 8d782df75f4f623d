/*
 * Picks a catalogue image by scanning the model's images for the device's hardware generation and
 * keeping the highest version. The result points into the model's own image list, so it must not
 * outlive that image.
 */
#include "dialogs/FwCatalogSearch.h"

#include "platform/win32/FormatMessageText.h"

#include <tuple>

std::optional<int> HardwareMajorVersion(std::wstring_view hwVersion) {
    if (hwVersion.empty()) return 1;
    return __FWVERSION__::LeadingNumber(hwVersion);
}

const __FWVERSION__* FindNewestFirmware(const OVMODEL& model, std::wstring_view hwVersion) {
    const std::optional<int> device = HardwareMajorVersion(hwVersion);
    if (!device) return nullptr;
    auto version = [](const __FWVERSION__& v) { return std::make_tuple(v.m_nMajor, v.m_nMinor, v.m_nPatch, v.m_nBuild); };
    const __FWVERSION__* best = nullptr;
    auto bestVersion = std::make_tuple(-1, -1, -1, -1);
    for (const auto& image : model.m_Images) {
        // The device number is known to exist here, so an image without one cannot compare equal.
        if (__FWVERSION__::LeadingNumber(image->GetHwMajorVersion()) != device) continue;
        // Strictly newer only: an unparsed version (all -1) is never taken.
        if (version(*image) > bestVersion) {
            best = image.get();
            bestVersion = version(*image);
        }
    }
    return best;
}

std::wstring FormatFirmwareVersion(const __FWVERSION__& image) {
    // Minor and patch have no separator: 4, 12 and 3 print as 4.123. The sequence %. yields a
    // plain full stop.
    return FormatMessageW(L"%1!d!.%2!d!%3!d!(%4%.%5!d!)", image.m_nMajor, image.m_nMinor, image.m_nPatch, image.m_szCode,
                          image.m_nBuild);
}
