#pragma once
// A firmware upgrade the program uploads to the device by FTP: waits for the set reply,
// uploads the image, then follows the reboot.
#include "core/runtime/RebootRun.h"

#include <optional>
#include <string>

struct UpgradeSource;

class FTPRun : public RebootRun {
  public:
    static constexpr UINT kFinalState = 7;
    static constexpr int FTP_STATE_TRANSFER = 1;

    FTPRun(ovCoreFactory* factory, CMSGCmdBlk* block);
    void Run() override;
    // Postfix increment that stays at the last step (2).
    int NextStep();

    struct Target {
        std::string host, folder, file;
        unsigned port = 0;
    };
    // Where the upload may go: the device's own address only, and folder and file names that
    // cannot change the FTP commands. Nothing when the record names anything else.
    static std::optional<Target> CheckTarget(const UpgradeSource& source, DWORD deviceIPv4);

  private:
    void Transfer();
    void Fail();

    int m_nStep = 0;
};
