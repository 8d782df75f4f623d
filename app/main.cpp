// The program's entry: the application object runs start-up, the main window and shut-down.
// Until the main window is built, the console stand-in takes its place.
#include "app/CTULExecApp.h"
#include "app/ConsoleMainWindow.h"
#include "platform/win32/TextCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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
    // The console stand-in shows no window: without a screen, Qt draws offscreen.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CTULExecApp app([](CTULExecApp& a) { return std::make_unique<ConsoleMainWindow>(a); });
    app.SetAdapterChoice(adapter);
    return app.Run(argc, argv);
}
