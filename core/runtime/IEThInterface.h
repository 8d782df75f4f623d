#pragma once
// The packet engine as the core factory sends through it.
#include "core/runtime/CMSGCmdBlk.h"

class ovDevice;

class IEThInterface {
  public:
    virtual ~IEThInterface() = default;
    // Builds and sends one request of the kind (REQ_DISCOVERY .. REQ_SET); 0 when sent.
    virtual int Execute(int kind, const OdpTypeList& types, ovDevice* device) = 0;
};
