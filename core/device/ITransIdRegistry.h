#pragma once
// The list of transaction ids of outstanding requests; the core factory provides it.
#include "platform/win32/WinTypes.h"

class ITransIdRegistry {
  public:
    virtual ~ITransIdRegistry() = default;
    // Draws a new transaction id.
    virtual DWORD NewTransId() = 0;
    // Lists the id; false when it cannot be listed.
    virtual bool AddTransId(DWORD id) = 0;
    // True when the id is listed.
    virtual bool HasTransId(DWORD id) = 0;
};
