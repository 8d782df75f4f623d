/*
 * Moves command blocks through two queues, each drained by its own thread. A request block goes to
 * ovRequest, and the result code decides whether it has passed on, returns through the response
 * queue or is deleted. Blocks arriving through Update join that same response queue, which
 * ovResponse serves. A successful insert takes the block over; after a failed one the caller still
 * has it.
 */
#include "core/runtime/ovController.h"

#include "core/runtime/IRunnableFactory.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovRequest.h"
#include "core/runtime/ovResponse.h"
#include "platform/win32/TickClock.h"
#include "platform/win32/Win32Thread.h"

namespace {
ovController* g_controller = nullptr;
}

ovController* ovController::GetInstance() {
    if (!g_controller)
        g_controller = new ovController;
    return g_controller;
}

void ovController::ReleaseInstance() {
    delete g_controller;
    g_controller = nullptr;
}

ovController::ovController()
    : m_pRequest(std::make_unique<ovRequest>(this)), m_pResponse(std::make_unique<ovResponse>()) {}

ovController::~ovController() {
    // The threads use the queues and both handlers, so they must be joined before the members are
    // destroyed.
    Stop();
    SetFactory(nullptr);
}

void ovController::SetFactory(IRunnableFactory* factory) {
    m_pFactory = factory;
    m_pRequest->SetFactory(factory);
    m_pResponse->SetFactory(factory);
}

void ovController::Start() {
    // Stop leaves the thread objects set, so a controller whose request thread was made can't be
    // started a second time; a new run needs a new instance.
    if (m_pReqThread)
        return;
    m_pReqThread = Win32Thread::Start([this] { return RequestProc(this); });
    m_pRespThread = Win32Thread::Start([this] { return ResponseProc(this); });
}

void ovController::Stop() {
    m_ReqQueue.Abort();
    // A request waiting for a busy device or an idle worker gives up.
    if (m_pFactory)
        m_pFactory->CancelWaits();
    // The response queue stays open until this join returns, since the request thread may still be
    // inserting a returned block.
    if (m_pReqThread)
        m_pReqThread->Join(INFINITE);
    m_RespQueue.Abort();
    if (m_pRespThread)
        m_pRespThread->Join(INFINITE);
}

bool ovController::InsertReq(CMSGCmdBlk* block) {
    return block && block->IsValid() && m_ReqQueue.Push(block);
}

bool ovController::InsertResp(CMSGCmdBlk* block) {
    return block && block->IsValid() && m_RespQueue.Push(block);
}

void ovController::Update(void* arg) {
    auto* block = static_cast<CMSGCmdBlk*>(arg);
    // The notifier doesn't learn of a refused insert, so the block has to be deleted here.
    if (block && !InsertResp(block))
        delete block;
}

void ovController::TreatRequestResult(CMSGCmdBlk* block, int result) {
    switch (result) {
    case INVOKE_OK:
        // The block has a new owner on another path now, so nothing here may touch it.
        return;
    case INVOKE_TASK_RUNNING:
        // Sent for the device's running reboot or upgrade task. Its own progress reports
        // follow, so a report sent again ends here; any other block goes back to its sender.
        if (block->ProgressOf())
            break;
        [[fallthrough]];
    case INVOKE_RETURN:
        if (InsertResp(block))
            return;
        break;
    default:
        break;
    }
    delete block;
}

unsigned ovController::RequestProc(ovController* self) {
    TulLog(2, L"start RequestProc thread");
    while (CMSGCmdBlk* block = self->m_ReqQueue.Pop(INFINITE)) {
        // A block popped as Stop aborts the queue is dropped, not started, so the join isn't held
        // up by a new request.
        if (self->m_ReqQueue.IsAborted()) {
            delete block;
            break;
        }
        self->TreatRequestResult(block, self->m_pRequest->Invoke(block));
        Sleep(1);
    }
    TulLog(2, L"stop RequestProc thread");
    return 0;
}

unsigned ovController::ResponseProc(ovController* self) {
    TulLog(2, L"start ResponseProc thread");
    while (CMSGCmdBlk* block = self->m_RespQueue.Pop(INFINITE)) {
        if (self->m_RespQueue.IsAborted()) {
            delete block;
            break;
        }
        const int result = self->m_pResponse->Invoke(block);
        // These two results leave the block with this thread. After the others it has moved on,
        // and deleting it here would free it under its receiver.
        if (result == INVOKE_NOT_POSTED || result == INVOKE_INVALID)
            delete block;
        Sleep(1);
    }
    TulLog(2, L"stop ResponseProc thread");
    return 0;
}
