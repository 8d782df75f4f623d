#include "mainwnd/CxSearchButton.h"

BOOL CxSearchButton::PreTranslateMessage(UIMSG* msg) {
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && msg->hwnd == this) return TRUE;
    // The generic window's handling, not the skinned button's.
    return CWnd::PreTranslateMessage(msg);
}
