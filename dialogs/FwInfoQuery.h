#pragma once
// The information query that starts a firmware upgrade: which of the two F/W upgrade protocol
// information TLVs (29, 30) a device is asked, and which of their texts names its upgrade source.
#include "core/protocol/odp_tlv.h"
#include "platform/win32/WinTypes.h"

#include <string_view>
#include <vector>

class ovDevice;

struct FwInfoQuery {
    // The device's fw-info-2 flag: 1 the source is TLV 30's text, 0 TLV 29's.
    DWORD fwInfo2 = 0;
    std::vector<odp_type_t> tlvs;

    // 29 and 30, each when supported; a KPX3 device is asked 29 alone, supported or not.
    static FwInfoQuery For(const ovDevice& device);
    // The model text begins with "KPX3", in any case.
    static bool IsKpx3(std::wstring_view model);
};
