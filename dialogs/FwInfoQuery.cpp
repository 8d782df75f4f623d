/*
 * Chooses the information TLVs to ask for from the device's support flags, then lets the model
 * name override that choice.
 */
#include "dialogs/FwInfoQuery.h"

#include "core/device/ovDevice.h"
#include "platform/win32/TextCodec.h"

namespace {
constexpr odp_type_t kTlvFwInfo1 = 29;
constexpr odp_type_t kTlvFwInfo2 = 30;
constexpr std::wstring_view kKpx3 = L"KPX3";
}

bool FwInfoQuery::IsKpx3(std::wstring_view model) {
    return model.size() >= kKpx3.size() && text::EqualsNoCase(model.substr(0, kKpx3.size()), kKpx3);
}

FwInfoQuery FwInfoQuery::For(const ovDevice& device) {
    FwInfoQuery q;
    q.fwInfo2 = device.IsSupport(kTlvFwInfo2) ? 1 : 0;
    for (odp_type_t t : {kTlvFwInfo1, kTlvFwInfo2})
        if (device.IsSupport(t)) q.tlvs.push_back(t);
    // This runs last because it replaces both results, even when TLV 30 is supported.
    if (IsKpx3(device.GetModel())) {
        q.fwInfo2 = 0;
        q.tlvs = {kTlvFwInfo1};
    }
    return q;
}
