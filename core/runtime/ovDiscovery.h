#pragma once
// Discovery request to the device's destination (the group address for the pseudo-device).
#include "core/runtime/IICommand.h"

class ovDiscovery : public IICommand {
public:
    int Execute(const OdpTypeList& types, ovDevice* device) override;
};
