#pragma once
// What the core reaches of the application object: its logger and its main window.
// The application object registers itself here; without one, logging and posting do nothing.
#include "core/runtime/ovLogger.h"
#include "platform/win32/MessageWindow.h"

#include <atomic>

class ovEnv;

class ovAppCore {
public:
    ovAppCore();
    virtual ~ovAppCore();
    ovAppCore(const ovAppCore&) = delete;
    ovAppCore& operator=(const ovAppCore&) = delete;

    ovLogger* GetLogger() const { return m_pLogger.load(); }
    void SetLogger(ovLogger* logger) { m_pLogger.store(logger); }
    HWND GetMainWnd() const { return m_pMainWnd.load(); }
    void SetMainWnd(HWND wnd) { m_pMainWnd.store(wnd); }
    ovEnv* GetEnv() const { return m_pEnv.load(); }
    void SetEnv(ovEnv* env) { m_pEnv.store(env); }

private:
    std::atomic<ovLogger*> m_pLogger{nullptr};
    std::atomic<HWND> m_pMainWnd{nullptr};
    std::atomic<ovEnv*> m_pEnv{nullptr};
};

// The registered application object, or null.
ovAppCore* AppCore();

inline ovLogger* AppLogger() {
    ovAppCore* app = AppCore();
    return app ? app->GetLogger() : nullptr;
}

inline HWND AppMainWnd() {
    ovAppCore* app = AppCore();
    return app ? app->GetMainWnd() : nullptr;
}

inline ovEnv* AppEnv() {
    ovAppCore* app = AppCore();
    return app ? app->GetEnv() : nullptr;
}

// Logs through the application's logger when there is one. Levels: 0 error, 1 warning,
// 2 information, 3 debug.
template <class... A> void TulLog(BYTE level, std::wstring_view format, const A&... args) {
    if (ovLogger* log = AppLogger()) log->Log(level, format, args...);
}
