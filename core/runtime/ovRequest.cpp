#include "core/runtime/ovRequest.h"

#include "core/device/ovDevice.h"
#include "core/device/ovDigest.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/IRunnableFactory.h"
#include "core/runtime/Runnable.h"
#include "core/runtime/ovAppCore.h"
#include "core/base/ovSiteConfig.h"

#include <mutex>

namespace {
constexpr UINT kStepBegin = 1;
constexpr UINT kStepCredential = 4;
constexpr DWORD kSecurityUnknown = 0xFFFF;
} // namespace

std::wstring ovRequest::FactoryPassword() {
    return ovSiteConfig::Get().Value(L"Security", L"FactoryPassword", L"8047");
}

int ovRequest::Invoke(CMSGCmdBlk* block) {
    if (!block->IsValid())
        return INVOKE_INVALID;
    if (block->m_uState == kStepBegin)
        return INVOKE_RETURN;
    ovDevice* device = block->m_pDevice;
    if (!device || !m_pFactory)
        return INVOKE_NO_TASK;
    const DWORD id = device->GetId();
    Runnable* task = nullptr;
    const int result = m_pFactory->CreateRunnable(id, block, m_pObserver, &task);
    if (result == INVOKE_OK) {
        // A progress report whose task has ended starts nothing: that task's final hand-back
        // has reached, or will reach, its receiver.
        if (!task || block->ProgressOf()) {
            delete task;
            return INVOKE_NO_TASK;
        }
        return StartTask(id, block, task);
    }
    if (result == INVOKE_TASK_RUNNING)
        SendRequest(block, false);
    return result;
}

int ovRequest::StartTask(DWORD deviceId, CMSGCmdBlk* block, Runnable* task) {
    // Registered before the request leaves, so the reply is queued for the task; started
    // after this thread is done with the block, so the task alone uses it from then on.
    m_pFactory->Register(deviceId, task);
    SendRequest(block, true);
    if (m_pFactory->Execute(task))
        return INVOKE_OK;
    m_pFactory->Unregister(deviceId, task);
    delete task;
    return INVOKE_RETURN;
}

void ovRequest::SendRequest(CMSGCmdBlk* block, bool newTask) {
    ovDevice* device = block->m_pDevice;
    // The device's context parses no reply until the reply side is in place.
    std::unique_lock<std::recursive_mutex> contextLock;
    if (odp_ctx_t* context = device->GetOdpCtx())
        contextLock = std::unique_lock(context->lock);
    device->ClearRespPhase();
    block->m_nResult = m_pFactory->Send(block->m_nCmdIndex, block->m_TlvList, device);
    if (block->m_nResult != 0) {
        const BYTE* mac = device->GetMac();
        TulLog(0, L"Send failed!!device[%02X-%02X-%02X-%02X-%02X-%02X], m_nCmdBlk = %d, m_uState = %d",
               mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], block->m_nCmdBlk, block->m_uState);
    }
    device->SetRespPhase();
    if (newTask)
        ApplyCredentialRules(block);
}

void ovRequest::ApplyCredentialRules(CMSGCmdBlk* block) {
    if (block->m_uState != kStepCredential)
        return;
    ovDevice* device = block->m_pDevice;
    const DWORD mode = ovDigest::SecurityMode(device->GetPwdSecurity() & 0xFF);
    if (block->m_nCmdBlk == CMD_CHANGEPWD && mode == 3) {
        device->SetPwdSecurity(kSecurityUnknown);
    } else if (block->m_nCmdBlk == CMD_RESETDEFAULT && device->GetDeviceType() == 1 && mode != 4) {
        device->SetPwdSecurity(kSecurityUnknown);
        device->SetNewPassword(FactoryPassword());
    }
}
