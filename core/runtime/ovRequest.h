#pragma once
// Routes a queued block: creates, registers and starts the device's task and sends the request.
#include "core/runtime/IInvoke.h"
#include "platform/win32/WinTypes.h"

#include <string>

class IObserver;
class IRunnableFactory;
class Runnable;
class ovDevice;

class ovRequest : public IInvoke {
  public:
    explicit ovRequest(IObserver* observer) : m_pObserver(observer) {}
    int Invoke(CMSGCmdBlk* block) override;
    void SetFactory(IRunnableFactory* factory) { m_pFactory = factory; }

    // The devices' factory default administrator password ([Security] FactoryPassword).
    static std::wstring FactoryPassword();

  private:
    // Builds and sends the request with the request-side credential and switches the device
    // to the reply side before its context can parse the answer.
    void SendRequest(CMSGCmdBlk* block, bool newTask);
    static void ApplyCredentialRules(CMSGCmdBlk* block);
    int StartTask(DWORD deviceId, CMSGCmdBlk* block, Runnable* task);

    IRunnableFactory* m_pFactory = nullptr;
    IObserver* m_pObserver = nullptr;
};
