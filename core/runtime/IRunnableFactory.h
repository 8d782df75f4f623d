#pragma once
// What the controller asks of the core factory.
#include "core/runtime/CMSGCmdBlk.h"
#include "platform/win32/WinTypes.h"

class IObserver;
class Runnable;
class ovDevice;

class IRunnableFactory {
  public:
    virtual int CreateRunnable(DWORD deviceId, CMSGCmdBlk* block, IObserver* observer, Runnable** task) = 0;
    // False when no worker took the task (no pool, or the waits were cancelled).
    virtual bool Execute(Runnable* task) = 0;
    virtual int Send(int kind, const OdpTypeList& types, ovDevice* device) = 0;
    virtual void AbortAll() = 0;
    virtual void Abort(DWORD deviceId) = 0;
    virtual bool Register(DWORD deviceId, Runnable* task) = 0;
    virtual bool IsDiscoveryBusy() = 0;
    virtual bool IsBusy(DWORD deviceId) = 0;
    virtual bool IsBroadcastBusy() = 0;
    virtual bool Find(DWORD deviceId, Runnable** task) = 0;
    virtual bool Unregister(DWORD deviceId) = 0;
    // Removes the one entry of this task (a successor registered under the same id stays).
    virtual bool Unregister(DWORD deviceId, Runnable* task) = 0;
    // Ends the waits of CreateRunnable and Execute at once (the request thread is stopping).
    virtual void CancelWaits() = 0;

  protected:
    ~IRunnableFactory() = default;
};
