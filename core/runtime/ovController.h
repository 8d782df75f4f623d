#pragma once
// The hub of the command-block pipeline: the request thread hands queued blocks to
// ovRequest, the response thread hands returned blocks to ovResponse.
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/IObserver.h"
#include "core/runtime/ovQueue.h"

#include <memory>

class IRunnableFactory;
#include "platform/win32/Win32Thread.h"
class ovRequest;
class ovResponse;

class ovController : public IObserver {
  public:
    static ovController* GetInstance();
    static void ReleaseInstance();

    ovController();
    virtual ~ovController();
    ovController(const ovController&) = delete;
    ovController& operator=(const ovController&) = delete;

    void Update(void* arg) override;

    void SetFactory(IRunnableFactory* factory);
    void Start();
    void Stop();
    void Halt() { Stop(); }

    // The one entry through which the windows queue their blocks (tests put a recording
    // controller in its place). False when the block is invalid or refused (the queue is full
    // or aborted); the caller then still owns it.
    virtual bool InsertReq(CMSGCmdBlk* block);
    bool InsertResp(CMSGCmdBlk* block);

  private:
    static unsigned RequestProc(ovController* self);
    static unsigned ResponseProc(ovController* self);
    void TreatRequestResult(CMSGCmdBlk* block, int result);

    std::unique_ptr<ovRequest> m_pRequest;
    std::unique_ptr<ovResponse> m_pResponse;
    ovQueue<CMSGCmdBlk*> m_ReqQueue;
    ovQueue<CMSGCmdBlk*> m_RespQueue;
    IRunnableFactory* m_pFactory = nullptr;
    std::unique_ptr<Win32Thread> m_pReqThread;
    std::unique_ptr<Win32Thread> m_pRespThread;
};
