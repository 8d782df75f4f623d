#pragma once
// The window that start-up runs modally as the program's main loop: the main dialog, or a
// stand-in while there is none.
#include "platform/win32/MessageWindow.h"

#include <cstdint>

class CWnd;
using INT_PTR = std::intptr_t;

class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // Where the threads post their messages.
    virtual HWND Handle() = 0;
    // The window a later start raises; null for a stand-in without one.
    virtual CWnd* Window() = 0;
    // Runs until the window closes; IDABORT when it ends the program with an error.
    virtual INT_PTR DoModal() = 0;
};
