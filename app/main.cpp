// The program's entry: the application object runs start-up, the main window and shut-down.
#include "app/CTULExecApp.h"
#include "mainwnd/CTULExecDlg.h"
#include "platform/win32/TextCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The window needs a screen: an X display, a Wayland one, or a platform chosen by name
// (QT_QPA_PLATFORM, e.g. offscreen).
bool HasScreen() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

} // namespace

int main(int argc, char** argv) {
    std::wstring adapter;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--adapter") == 0 && i + 1 < argc) {
            adapter = text::FromUtf8(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--adapter NAME]\n", argv[0]);
            return 2;
        }
    }
    if (!HasScreen()) {
        std::fprintf(stderr, "TUL: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start TUL from a "
                             "desktop session (sudo keeps DISPLAY and XAUTHORITY), or on a virtual screen with "
                             "xvfb-run.\n");
        return 1;
    }
    CTULExecApp app([](IMainWndApp& a) { return std::make_unique<CTULExecDlg>(a); });
    app.SetAdapterChoice(adapter);
    return app.Run(argc, argv);
}
