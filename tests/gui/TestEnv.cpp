/*
 * Provides an environment for window tests that runs on a veth pair in a private network
 * namespace. EnterTestNetwork comes first, because the scripted setting names one end of that
 * pair, tulmw0, as the adapter. NewTestEnv then builds the environment, and its caller gives it
 * back through DeleteTestEnv.
 */
#include "tests/gui/TestEnv.h"

#include "core/runtime/ovEnv.h"
#include "tests/fixtures/netns/PrivateNetns.h"

#include <memory>

namespace mwtest {
namespace {

class Setting : public IAdapterSetting {
public:
    std::wstring GetAdapter() override { return L"tulmw0"; }
    void SetAdapter(const std::wstring&) override {}
};

class ScriptedEnv : public ovEnv {
public:
    ScriptedEnv(bool running) : ovEnv(&m_setting), m_running(running) {}
    int IsTftpServiceRunning() override { return m_running ? 1 : 0; }

private:
    // Static because the base constructor receives its address before any member of this class is
    // constructed.
    static Setting m_setting;
    bool m_running;
};
Setting ScriptedEnv::m_setting;

} // namespace

bool EnterTestNetwork() {
    // The first call decides for the whole process, failure included; the pair then lives until
    // exit.
    static const bool ok = [] {
        if (!testnet::EnterPrivateNetns()) return false;
        static testnet::VethPair pair("tulmw0", "tulmw1");
        return pair.Ok();
    }();
    return ok;
}

ovEnv* NewTestEnv(bool select, bool serviceRunning) {
    auto* env = new ScriptedEnv(serviceRunning);
    if (!select) env->SetAdapterPos(nullptr);
    return env;
}

void DeleteTestEnv(ovEnv* env) { delete env; }

void CloseTestAdapter(ovEnv* env) { env->GetCurrentAdapter()->Close(); }

} // namespace mwtest
