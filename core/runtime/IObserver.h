#pragma once
// Receives what a subject hands it (here always a CMSGCmdBlk).
class IObserver {
  public:
    virtual void Update(void* arg) = 0;

  protected:
    ~IObserver() = default;
};
