/*
 * Lets observers subscribe to a subject; the protected destructor prevents deleting it through
 * this interface.
 */
#pragma once
#include "core/runtime/IObserver.h"

class ISubject {
  public:
    virtual void Attach(IObserver* observer) = 0;
    virtual void Detach(IObserver* observer) = 0;
    virtual void Notify(void* arg) = 0;

  protected:
    ~ISubject() = default;
};
