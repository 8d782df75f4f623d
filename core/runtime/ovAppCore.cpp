/*
 * Registers the application object for the process and takes the controller, factory and engine
 * through their life. Start-up makes all three before wiring them, and the controller's threads
 * start during the wiring. Shutdown stops them in the order controller, factory, engine, and only
 * then deletes them. Other code finds the objects through AppCore, so it must expect null before
 * start-up and after release.
 */
#include "core/runtime/ovAppCore.h"

#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovEngine.h"
#include "platform/win32/PlatformLog.h"

namespace {
std::atomic<ovAppCore*> g_app{nullptr};
}

ovAppCore::ovAppCore() {
    g_app.store(this);
    // What the platform layer recovers from goes to the program's log.
    platformlog::SetSink([](BYTE level, std::wstring_view message) { TulLog(level, L"%s", message); });
}

ovAppCore::~ovAppCore() {
    ovAppCore* self = this;
    // Only the object still registered clears the sink and the logger; one replaced by a later
    // object leaves them alone. The exchange overwrites its first argument on failure, hence the
    // local copy of this.
    if (g_app.compare_exchange_strong(self, nullptr)) {
        platformlog::SetSink(nullptr);
        SetTulLogger(nullptr);
    }
}

ovAppCore* AppCore() { return g_app.load(); }

ovController* ovAppCore::NewController() { return ovController::GetInstance(); }
ovCoreFactory* ovAppCore::NewCoreFactory() { return ovCoreFactory::GetInstance(); }
IEThInterface* ovAppCore::NewEngine() { return ovEngine::GetInstance(); }

bool ovAppCore::CreateCore() {
    if (!MakeCore()) return false;
    WireCore();
    return true;
}

bool ovAppCore::MakeCore() {
    ovController* controller = NewController();
    if (!controller) return TulLog(0, L"controller create failed!!"), false;
    m_pController.store(controller);
    ovCoreFactory* factory = NewCoreFactory();
    if (!factory) return TulLog(0, L"coreFactory create failed!!"), false;
    m_pCoreFactory.store(factory);
    IEThInterface* engine = NewEngine();
    if (!engine) return TulLog(0, L"engine create failed!!"), false;
    m_pEngine.store(engine);
    return true;
}

void ovAppCore::WireCore() {
    ovController* controller = GetController();
    ovCoreFactory* factory = GetCoreFactory();
    if (controller) {
        // The factory goes in before Start, because the threads may need it for their first block.
        controller->SetFactory(factory);
        controller->Start();
        m_bCoreRunning = true;
    }
    if (factory) factory->SetEngine(GetEngine());
}

void ovAppCore::StopCore() {
    // Once the request thread is joined it dispatches no more tasks, so the factory's count of
    // live tasks can fall to 0.
    if (ovController* controller = GetController()) controller->Stop();
    if (ovCoreFactory* factory = GetCoreFactory()) factory->StopAllAndWait();
    if (GetEngine()) ovEngine::GetInstance()->Stop();
    m_bCoreRunning = false;
}

void ovAppCore::ReleaseCore() {
    if (m_bCoreRunning) {
        TulLog(0, L"ReleaseCore: the core still runs, stopping it first");
        StopCore();
    }
    if (m_pController.exchange(nullptr)) ovController::ReleaseInstance();
    if (m_pCoreFactory.exchange(nullptr)) ovCoreFactory::ReleaseInstance();
    if (m_pEngine.exchange(nullptr)) ovEngine::ReleaseInstance();
}
