#pragma once
// A firmware upgrade the device fetches by TFTP: waits for the set reply, then follows the reboot.
#include "core/runtime/RebootRun.h"

class TFTPRun : public RebootRun {
  public:
    static constexpr UINT kFinalState = 7;

    TFTPRun(ovCoreFactory* factory, CMSGCmdBlk* block);
    void Run() override;
    // Postfix increment that stays at the last step (1).
    int NextStep();

  private:
    int m_nStep = 0;
};
