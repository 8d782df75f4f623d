// libFuzzer target: one captured frame through the receive path into the device record's own
// TLV handlers (every frame reaches the one device; every transaction id is outstanding).
#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/protocol/ovPacket.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    ovPacket packet(2048);
    if (!packet.Append(data, static_cast<std::uint32_t>(size)) || !packet.IsOdpFrame())
        return 0;
    // Exactly the PDU's bytes, so a read past them is caught.
    std::vector<std::uint8_t> pdu(packet.GetPayload(), packet.GetPayload() + packet.GetPayloadLength());
    odp_receive(core->device.GetOdpCtx(), pdu.empty() ? nullptr : pdu.data(),
                static_cast<std::uint32_t>(pdu.size()));
    // Whatever arrived, the record stays readable and its salt decodes safely.
    (void)core->device.GetSystemName();
    (void)core->device.GetSaltBuffer();
    core->device.SetBusy();
    core->device.ClearBusy();
    return 0;
}
