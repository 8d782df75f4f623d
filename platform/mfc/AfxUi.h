#pragma once
// Process-wide pieces of the window layer: the UI thread, start-up, the input pre-translation
// of the message loop, the screen DPI, the cursor and the top-level windows.
#include "platform/gdi/ScreenDpi.h"
#include "platform/mfc/WinStyles.h"

#include <functional>

class CWnd;

// Creates the Qt application when none exists (fonts aliased first). Call on the UI thread.
void AfxInitUi(int& argc, char** argv);
bool AfxIsUiThread();
// Runs fn on the UI thread and waits for it; runs it at once on the UI thread.
void AfxRunOnUiThread(const std::function<void()>& fn);
// Routes key and mouse input through PreTranslateMessage of the target window and its parents.
void AfxInstallMessageFilter();

// Cursors.
using HCURSOR = int;  // a Qt::CursorShape
inline constexpr HCURSOR IDC_ARROW = 0;
inline constexpr HCURSOR IDC_WAIT = 3;
inline constexpr HCURSOR IDC_HAND = 13;
HCURSOR LoadCursor(void* instance, HCURSOR id);
// Sets the cursor of the window that is handling the mouse now.
HCURSOR SetCursor(HCURSOR cursor);
void AfxSetCursorTarget(CWnd* wnd);
// The cursor position in screen coordinates: where the last mouse event in the program's
// windows happened, else the platform's cursor.
BOOL GetCursorPos(CPoint* pt);

// System colours, from the application's palette.
inline constexpr int COLOR_HIGHLIGHT = 13;
COLORREF GetSysColor(int index);
// The application-wide wait cursor: 1 turns it on, -1 off, nested calls counted; 0 shows it again
// while it is on (after something else set the cursor).
void AfxDoWaitCursor(int code);

// The top-level windows of the process (the windows of the UI thread), oldest first; the
// enumeration stops when the callback returns FALSE.
using WNDENUMPROC = BOOL (*)(HWND wnd, LPARAM lParam);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// The UI thread's id (the process's threads are not told apart otherwise); processId gets this
// process's id. 0 for a window that does not exist.
DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId);
// The window's title, cut to size - 1 characters and terminated; the count copied.
int GetWindowTextW(HWND wnd, wchar_t* text, int size);
// Brings a window to the front as a second start of the program does: maximised when it is,
// otherwise restored (WM_SYSCOMMAND), then raised and activated.
void AfxRaiseWindow(CWnd* wnd);

// Virtual-key code and Qt key conversion.
UINT AfxVirtualKey(int qtKey);
bool AfxKeyDown(UINT vk);
