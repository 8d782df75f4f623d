#pragma once
// The task of an ordinary exchange and of the discovery scan.
#include "core/runtime/Runnable.h"

class CommonRun : public Runnable {
  public:
    // At most this many records, the multicast pseudo-device included.
    static constexpr int kMaxDevices = 251;

    CommonRun(ovCoreFactory* factory, CMSGCmdBlk* block);
    void Run() override;

  private:
    // A discovery response: makes a record for a new sender, then parses it. Returns the parse
    // result, or -1 when nothing was parsed.
    int OnDiscoveryResponse(ovPacket* packet, const BYTE sender[6]);
    int OnResponse(ovPacket* packet, const BYTE sender[6]);
    ovDevice* AddNewDevice(ovPacket* packet, const BYTE sender[6]);
    void NotifyNewDevice(ovDevice* device);
};
