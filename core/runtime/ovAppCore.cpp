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
    if (g_app.compare_exchange_strong(self, nullptr)) {
        platformlog::SetSink(nullptr);
        SetTulLogger(nullptr);
    }
}

ovAppCore* AppCore() { return g_app.load(); }

bool ovAppCore::CreateCore() {
    ovController* controller = ovController::GetInstance();
    if (!controller) return TulLog(0, L"controller create failed!!"), false;
    ovCoreFactory* factory = ovCoreFactory::GetInstance();
    if (!factory) return TulLog(0, L"coreFactory create failed!!"), false;
    ovEngine* engine = ovEngine::GetInstance();
    if (!engine) return TulLog(0, L"engine create failed!!"), false;
    controller->SetFactory(factory);
    controller->Start();
    factory->SetEngine(engine);
    SetCore(controller, factory, engine);
    return true;
}

void ovAppCore::StopCore() {
    if (ovController* controller = GetController()) controller->Stop();
    if (ovCoreFactory* factory = GetCoreFactory()) factory->StopAllAndWait();
    if (GetEngine()) ovEngine::GetInstance()->Stop();
}

void ovAppCore::ReleaseCore() {
    bool created = GetController() || GetCoreFactory() || GetEngine();
    SetCore(nullptr, nullptr, nullptr);
    if (!created) return;
    ovController::ReleaseInstance();
    ovCoreFactory::ReleaseInstance();
    ovEngine::ReleaseInstance();
}
