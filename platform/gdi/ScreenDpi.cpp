/*
 * Returns the override while it is non-zero, otherwise the rounded DPI of Qt's primary screen, or
 * 96 without a screen.
 */
#include "platform/gdi/ScreenDpi.h"

#include <QGuiApplication>
#include <QScreen>
#include <atomic>

namespace {
std::atomic<int> g_dpiOverride{0};
}

int AfxGetDpi() {
    if (int dpi = g_dpiOverride.load()) return dpi;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

void AfxSetDpiOverride(int dpi) { g_dpiOverride.store(dpi); }
