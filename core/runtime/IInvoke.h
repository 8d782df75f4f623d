/*
 * Lets a command block be passed to different handlers through one virtual call that answers with
 * a routing code.
 */
#pragma once
class CMSGCmdBlk;

// Routing results of the request and response handlers.
inline constexpr int INVOKE_OK = 0;
inline constexpr int INVOKE_RETURN = 1;
inline constexpr int INVOKE_NO_TASK = 2;
inline constexpr int INVOKE_TASK_RUNNING = 3;
inline constexpr int INVOKE_DISCOVERY_RUNNING = 4;
inline constexpr int INVOKE_NO_OBSERVER = 5;
inline constexpr int INVOKE_NOT_POSTED = 6;
inline constexpr int INVOKE_INVALID = 7;

class IInvoke {
  public:
    // Virtual, so a handler can be deleted through this interface.
    virtual ~IInvoke() = default;
    virtual int Invoke(CMSGCmdBlk* block) = 0;
};
