// libFuzzer target: one captured frame through the receive path of a device task.
#include "tests/fuzz/protocol/OdpReceiveHarness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static odp_ctx_t* ctx = odpharness::MakeContext();
    odpharness::HandleFrame(ctx, data, size);
    return 0;
}
