/*
 * Ties a device to its catalogue model by cleaned, case-blind name and has that model recompute
 * the firmware flag.
 */
#include "app/OVDEVICES.h"

#include "core/device/ovDevice.h"
#include "platform/win32/TextCodec.h"

// "AB-12 c" becomes "AB12c", which FindModel then matches with a stored "AB12C".
std::wstring OVDEVICES::CleanModelText(std::wstring_view model) {
    std::wstring s(model);
    for (wchar_t c : {L'\r', L'\n', L'-', L' '}) std::erase(s, c);
    return s;
}

const OVMODEL* OVDEVICES::FindModel(std::wstring_view cleanedModel) const {
    for (const auto& m : m_Models)
        if (text::EqualsNoCase(m->m_szName, cleanedModel)) return m.get();
    return nullptr;
}

void OVDEVICES::MatchDevice(ovDevice* device) const {
    const std::wstring model = CleanModelText(device->GetModel());
    auto* cached = static_cast<const OVMODEL*>(device->GetFwModelPos());
    // The name is compared again because the device's model text may differ from when the pointer
    // was cached. The pointer does not own the model, which must still exist here.
    if (cached && text::EqualsNoCase(cached->m_szName, model)) {
        cached->CheckNewerFirmware(device);
        return;
    }
    if (const OVMODEL* found = FindModel(model)) {
        device->SetFwModelPos(found);
        found->CheckNewerFirmware(device);
    }
}
