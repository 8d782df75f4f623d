// libFuzzer target: one captured frame through the receive path into the device record's own
// TLV handlers (every frame reaches the one device; every transaction id is outstanding).
#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "tests/fuzz/protocol/OdpReceiveHarness.h"

#include <cstddef>
#include <cstdint>

namespace {

const BYTE kMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

class OneDevice : public IDeviceDirectory, public ITransIdRegistry {
  public:
    OneDevice() : device(kMac, kMac) {
        device.SetPassword(L"secret");
        device.SetNewPassword(L"secret");
        ovDeviceServices::SetDirectory(this);
        ovDeviceServices::SetTransIds(this);
    }
    ovDevice* FindDeviceByMac(const BYTE*) override { return &device; }
    ovDevice* FindDeviceByAddr(const BYTE*) override { return &device; }
    DWORD NewTransId() override { return 0x2A; }
    bool AddTransId(DWORD) override { return true; }
    bool HasTransId(DWORD) override { return true; }

    ovDevice device;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static OneDevice* core = new OneDevice;
    if (odpharness::HandleFrame(core->device.GetOdpCtx(), data, size) == -1)
        return 0;
    // Whatever arrived, the record stays readable and its salt decodes safely.
    (void)core->device.GetSystemName();
    (void)core->device.GetSaltBuffer();
    core->device.SetBusy();
    core->device.ClearBusy();
    return 0;
}
