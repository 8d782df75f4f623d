#pragma once
// Stands in for the main window until it is built: starts the TFTP service, scans the selected
// adapter once, lists the devices that answered on standard output and closes the way the main
// window does.
#include "app/ConsoleWindow.h"
#include "app/IMainWindow.h"

class CTULExecCore;

class ConsoleMainWindow : public IMainWindow {
public:
    static constexpr DWORD kScanTimeoutMs = 60000;

    explicit ConsoleMainWindow(CTULExecCore& app) : m_app(app) {}
    HWND Handle() override { return &m_window; }
    CWnd* Window() override { return nullptr; }
    // IDABORT without an adapter or a group address to scan, else IDCANCEL once closed.
    INT_PTR DoModal() override;

private:
    CTULExecCore& m_app;
    ConsoleWindow m_window;
};
