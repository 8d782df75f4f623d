/*
 * Runs an upgrade as two steps of one loop: step 0 waits for the set reply and reports progress,
 * step 1 repeats tracking passes until the task is stopped, and Finish then ends the exchange.
 */
#include "core/runtime/TFTPRun.h"

#include "platform/win32/TickClock.h"

TFTPRun::TFTPRun(ovCoreFactory* factory, CMSGCmdBlk* block) : RebootRun(factory, block) {
    SetType(RUN_TFTP);
}

int TFTPRun::NextStep() {
    return m_nStep < 1 ? m_nStep++ : m_nStep;
}

void TFTPRun::Run() {
    m_dwStartTick = GetTickCount();
    m_nStep = 0;
    while (!IsStopped()) {
        if (m_nStep == 0) {
            AwaitSetReply();
            CheckDeadline(GetTickCount() - m_dwStartTick);
            if (!IsStopped())
                NotifyProgress();
        } else {
            Sleep(1);
            TrackingPass();
        }
        if (!IsStopped())
            NextStep();
    }
    Finish(kFinalState);
}
