#pragma once
// The WM_CREATE body that the program's lists share (the main device list and the language
// removal list): the default creation, then the list's extended style applied once more.
#include "platform/widgetkit/ovListCtrl.h"

// -1 when the default creation failed, else 0. Call it from the list's OnCreate.
int ListCtrlOnCreate(ovListCtrl& list);
