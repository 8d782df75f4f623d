#pragma once
// Adjusts a returning block's step when the device reported an error and posts it to the
// main window as its reply message.
#include "core/runtime/IInvoke.h"
#include "platform/win32/WinTypes.h"

class IRunnableFactory;

class ovResponse : public IInvoke {
  public:
    int Invoke(CMSGCmdBlk* block) override;
    void SetFactory(IRunnableFactory* factory) { m_pFactory = factory; }

  private:
    // The step rule of the block's command.
    static void ApplyStepRule(CMSGCmdBlk* block);

    IRunnableFactory* m_pFactory = nullptr;
};
