/*
 * Decides whether a device supports a TLV type; 2 and 3 count even when unlisted.
 */
#include "tools/odp-sim/DeviceSpec.h"

#include <algorithm>

namespace odpsim {

bool DeviceSpec::Supports(int type) const {
    return type == 2 || type == 3 || std::find(tlvs.begin(), tlvs.end(), type) != tlvs.end();
}

} // namespace odpsim
