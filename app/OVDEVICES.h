#pragma once
// OVDEVICES: one parsed catalogue file: the image server and the models.
#include "app/OVMODEL.h"

#include <list>
#include <memory>
#include <string>
#include <string_view>

class ovDevice;

struct OVDEVICES {
    static constexpr size_t kEndpointChars = 259;

    std::wstring m_szEndpoint;
    std::list<std::unique_ptr<OVMODEL>> m_Models;

    // A device's model text as the catalogue stores names: without CR, LF, "-" and " ".
    static std::wstring CleanModelText(std::wstring_view model);
    // The first model whose name equals the cleaned text without regard to case, or null.
    const OVMODEL* FindModel(std::wstring_view cleanedModel) const;
    // Finds the device's model (the cached one first, else the first match, which is then
    // cached) and recomputes its newer-firmware flag. Without a match nothing changes.
    // The caller holds the catalogue lock.
    void MatchDevice(ovDevice* device) const;
};
