#pragma once
// A window as the threads of the program see it: something messages are posted to.
// The UI layer implements it over its event loop; tests use a recording window.
#include "platform/win32/WinTypes.h"

class MessageWindow {
public:
    virtual ~MessageWindow() = default;
    // Queues the message for the window's thread; callable from any thread.
    virtual bool Post(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Runs the handler on the window's thread and returns its result.
    virtual LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

using HWND = MessageWindow*;

// FALSE when the window is null or refuses the message: the caller still owns what lParam points to.
inline BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return wnd && wnd->Post(msg, wParam, lParam) ? TRUE : FALSE;
}

inline LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return wnd ? wnd->Send(msg, wParam, lParam) : 0;
}
