#pragma once
// One request kind of the packet engine: builds and sends its ODP request for a device.
#include "core/runtime/CMSGCmdBlk.h"

class ovDevice;

class IICommand {
public:
    virtual ~IICommand() = default;
    // The builder's result (0 when sent); -1 when nothing could be sent.
    virtual int Execute(const OdpTypeList& types, ovDevice* device) = 0;
};
