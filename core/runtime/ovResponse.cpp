/*
 * Takes a block coming back for a device, moves it to its command's closing step when the device's
 * command state calls for it, and posts it to the main window. The step is settled before the
 * post, because the window may use the block as soon as it is queued. Discovery has a test of its
 * own; the other commands go through a table of rules.
 */
#include "core/runtime/ovResponse.h"

#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovAppCore.h"

namespace {
bool Failed(int state) {
    return state == CMDSTATE_ERROR || state == CMDSTATE_AUTH_ERROR;
}

void LogFailure(const CMSGCmdBlk* block, int state) {
    const BYTE* mac = block->m_pDevice->GetMac();
    TulLog(0, L"Failed!!device[%02X-%02X-%02X-%02X-%02X-%02X], m_nCmdBlk = %d, m_uState = %d, result = %d",
           mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], block->m_nCmdBlk, block->m_uState, state);
}

struct StepRule {
    int cmd;
    UINT firstStep, lastStep;
    bool onFail;  // else: on command state CMDSTATE_BACK, without a log line
    UINT newStep; // 0: log only
};

// The first row that matches wins. A reboot block at step 5 with an error state takes the first
// reboot row, which logs it and gives 6; with CMDSTATE_BACK that row is passed over and the next
// one gives 6 without a log line.
constexpr StepRule kRules[] = {
    {CMD_IPCONFIG, 13, 20, true, 0},   {CMD_REDHCP, 5, 5, true, 6},       {CMD_REBOOT, 4, 5, true, 6},
    {CMD_REBOOT, 5, 5, false, 6},      {CMD_LOCATOR, 4, 5, true, 6},      {CMD_WEBSITE, 2, 2, true, 0},
    {CMD_FWUPGRADE, 5, 6, true, 7},    {CMD_FWUPGRADE, 6, 6, false, 7},   {CMD_CHANGEPWD, 4, 5, true, 0},
    {CMD_RESETDEFAULT, 4, 4, true, 5}, {CMD_EXPLICITSAVE, 4, 4, true, 5}, {CMD_SN, 4, 4, true, 5},
};
} // namespace

int ovResponse::Invoke(CMSGCmdBlk* block) {
    if (!block->IsValid())
        return INVOKE_INVALID;
    HWND wnd = AppMainWnd();
    // A block still at step 1 is posted as it is, whatever state the device is in.
    if (block->m_uState != 1)
        ApplyStepRule(block);
    return PostMessage(wnd, block->m_uMsgId, 0, reinterpret_cast<LPARAM>(block)) ? INVOKE_OK
                                                                                 : INVOKE_NOT_POSTED;
}

void ovResponse::ApplyStepRule(CMSGCmdBlk* block) {
    if (!block->m_pDevice)
        return;
    const int state = block->m_pDevice->GetCmdState();
    if (block->m_nCmdBlk == CMD_DISCOVERY) {
        // Discovery never reaches the table: a block at step 4 goes to 5 when the device's list
        // row is -1, and otherwise keeps its step.
        if (block->m_uState == 4 && block->m_pDevice->GetListRow() == -1)
            block->m_uState = 5;
        return;
    }
    for (const StepRule& rule : kRules) {
        if (rule.cmd != block->m_nCmdBlk || block->m_uState < rule.firstStep ||
            block->m_uState > rule.lastStep)
            continue;
        if (rule.onFail ? !Failed(state) : state != CMDSTATE_BACK)
            continue;
        if (rule.onFail)
            LogFailure(block, state);
        // Only the task that holds an operation's block writes its final step; a progress
        // report keeps the step it was made at.
        if (rule.newStep && !block->ProgressOf())
            block->m_uState = rule.newStep;
        return;
    }
}
