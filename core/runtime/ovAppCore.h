#pragma once
// What the core reaches of the application object: its logger and its main window.
// The application object registers itself here; without one, logging and posting do nothing.
#include "core/base/TulLog.h"
#include "platform/win32/MessageWindow.h"

#include <atomic>

class ovEnv;
class IEThInterface;
class ovController;
class ovCoreFactory;

class ovAppCore {
public:
    ovAppCore();
    virtual ~ovAppCore();
    ovAppCore(const ovAppCore&) = delete;
    ovAppCore& operator=(const ovAppCore&) = delete;

    // The process's logger (TulLog): one application object at a time.
    ovLogger* GetLogger() const { return TulLogger(); }
    void SetLogger(ovLogger* logger) { SetTulLogger(logger); }
    HWND GetMainWnd() const { return m_pMainWnd.load(); }
    void SetMainWnd(HWND wnd) { m_pMainWnd.store(wnd); }
    ovEnv* GetEnv() const { return m_pEnv.load(); }
    void SetEnv(ovEnv* env) { m_pEnv.store(env); }

    // The core singletons while they exist; every part takes them here each time, since a
    // rescan releases and re-creates them.
    ovController* GetController() const { return m_pController.load(); }
    ovCoreFactory* GetCoreFactory() const { return m_pCoreFactory.load(); }
    IEThInterface* GetEngine() const { return m_pEngine.load(); }
    void SetCore(ovController* controller, ovCoreFactory* factory, IEThInterface* engine) {
        m_pController.store(controller);
        m_pCoreFactory.store(factory);
        m_pEngine.store(engine);
    }
    // Creates the controller, core factory and engine singletons, wires them and starts the
    // controller's threads; false, with the failing step's log line, when one can't be made.
    // Each object is registered as soon as it is made, so ReleaseCore frees those made before
    // a failure.
    bool CreateCore();
    // Stops the controller, every task and the engine, waiting for each.
    void StopCore();
    // Releases the singletons that exist. A core still running is stopped first (logged: its
    // threads must not outlive the objects they use).
    void ReleaseCore();

protected:
    // CreateCore's two halves, for a start-up that does something between them: the three
    // objects (each registered at once), then the wiring that starts the controller's threads.
    bool MakeCore();
    void WireCore();
    // The singletons' makers (tests make one fail).
    virtual ovController* NewController();
    virtual ovCoreFactory* NewCoreFactory();
    virtual IEThInterface* NewEngine();

private:
    std::atomic<HWND> m_pMainWnd{nullptr};
    std::atomic<ovEnv*> m_pEnv{nullptr};
    std::atomic<ovController*> m_pController{nullptr};
    std::atomic<ovCoreFactory*> m_pCoreFactory{nullptr};
    std::atomic<IEThInterface*> m_pEngine{nullptr};
    // Set once CreateCore has started the controller's threads, cleared by StopCore.
    bool m_bCoreRunning = false;
};

// The registered application object, or null.
ovAppCore* AppCore();

inline HWND AppMainWnd() {
    ovAppCore* app = AppCore();
    return app ? app->GetMainWnd() : nullptr;
}

inline ovEnv* AppEnv() {
    ovAppCore* app = AppCore();
    return app ? app->GetEnv() : nullptr;
}

inline ovController* AppController() {
    ovAppCore* app = AppCore();
    return app ? app->GetController() : nullptr;
}

inline ovCoreFactory* AppCoreFactory() {
    ovAppCore* app = AppCore();
    return app ? app->GetCoreFactory() : nullptr;
}

