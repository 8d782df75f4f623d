#pragma once
// Follows a device through its reboot: still up, silent, back.
#include "core/runtime/Runnable.h"

class RebootRun : public Runnable {
  public:
    static constexpr UINT kFinalState = 6;
    static constexpr DWORD kTrackPopMs = 5000;
    static constexpr DWORD kSilentAfterMs = 10000;

    RebootRun(ovCoreFactory* factory, CMSGCmdBlk* block);
    void Run() override;

    void SetHeardTime(DWORD tick) { m_dwHeardTime = tick; }
    void TrackReboot();

  protected:
    // Parses the device's replies until 5000 ms pass without one, then reports progress.
    void TrackingPass();
    // A reply of the given codes from a known sender, parsed with the block device's context.
    void ParseFromKnownSender(ovPacket* packet, bool (*accept)(WORD code));
    // Upgrade tasks: pops the set reply (60000 ms) and parses an error or set response from a
    // known sender; stops on a failure. Returns whether a packet came.
    bool AwaitSetReply();
    bool DeviceFailed() const;
    static constexpr DWORD kSetReplyMs = 60000;

  private:
    std::atomic<DWORD> m_dwHeardTime{0};
};
