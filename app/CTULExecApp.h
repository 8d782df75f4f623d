#pragma once
// The application object. So far it holds what CTULExecCore gives it; start-up and shut-down
// join it with the user interface.
#include "app/CTULExecCore.h"

class CTULExecApp : public CTULExecCore {
public:
    CTULExecApp() = default;
};
