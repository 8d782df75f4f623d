// The core's creation, stop and release on the application core: each object registered as it
// is made, a failure freeing what came before it, and a release that finds the core running.
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "core/runtime/ovEngine.h"
#include "platform/win32/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

enum class Fail { None, Controller, Factory, Engine };

// Makes one chosen creation step return null and leaves the others to the real core, so each
// failure path can be reached without disturbing the objects made earlier.
class FailingCore : public ovAppCore {
public:
    explicit FailingCore(Fail fail) : m_fail(fail) {}

protected:
    ovController* NewController() override { return m_fail == Fail::Controller ? nullptr : ovAppCore::NewController(); }
    ovCoreFactory* NewCoreFactory() override { return m_fail == Fail::Factory ? nullptr : ovAppCore::NewCoreFactory(); }
    IEThInterface* NewEngine() override { return m_fail == Fail::Engine ? nullptr : ovAppCore::NewEngine(); }

private:
    Fail m_fail;
};

std::wstring ReadLog(const std::string& path) {
    // The log is read as raw bytes because it holds UTF-16LE text. A log that cannot be opened
    // yields no bytes, so the searches in the tests fail on the missing line.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return text::FromUtf16Le(ss.str());
}

TEST(AppCore, CreationFailuresFreeWhatWasMade) {
    struct Case {
        Fail fail;
        const wchar_t* line;
        bool controller, factory;  // registered after the failure
    };
    // The cases follow the order of creation: controller, factory, engine. A failing step leaves
    // the earlier objects registered, so a failed engine still shows both others.
    const Case cases[] = {
        {Fail::Controller, L"controller create failed!!", false, false},
        {Fail::Factory, L"coreFactory create failed!!", true, false},
        {Fail::Engine, L"engine create failed!!", true, true},
    };
    // The process id keeps test runs that happen at the same time from sharing a log.
    const std::string log = "/tmp/tul-appcore-" + std::to_string(getpid()) + ".log";
    for (const Case& c : cases) {
        // Starts each case with no log, so a line from an earlier case cannot satisfy the search.
        std::remove(log.c_str());
        FailingCore app(c.fail);
        ovLogger logger(1, text::FromUtf8(log), 7, 0xA00000);
        app.SetLogger(&logger);
        EXPECT_FALSE(app.CreateCore());
        EXPECT_NE(ReadLog(log).find(c.line), std::wstring::npos) << text::ToUtf8(c.line);
        EXPECT_EQ(app.GetController() != nullptr, c.controller);
        EXPECT_EQ(app.GetCoreFactory() != nullptr, c.factory);
        EXPECT_EQ(app.GetEngine(), nullptr);
        // Stop and release also have to cope with a half-made core, here one that has no engine
        // and perhaps no controller. Afterwards all three pointers must be null.
        app.StopCore();
        app.ReleaseCore();
        EXPECT_EQ(app.GetController(), nullptr);
        EXPECT_EQ(app.GetCoreFactory(), nullptr);
        EXPECT_EQ(app.GetEngine(), nullptr);
        // The logger was declared after the core and is destroyed before it, so the core has to
        // let go of it first.
        app.SetLogger(nullptr);
    }
    std::remove(log.c_str());
}

TEST(AppCore, ReleaseOfARunningCoreStopsItFirst) {
    const std::string log = "/tmp/tul-appcore-run-" + std::to_string(getpid()) + ".log";
    std::remove(log.c_str());
    FailingCore app(Fail::None);
    ovLogger logger(1, text::FromUtf8(log), 7, 0xA00000);
    app.SetLogger(&logger);
    // Both rounds use the same object, which also shows that a released core can be created again.
    // Round 0 releases it while it runs and round 1 stops it first, so only round 0 may log the
    // warning.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(app.CreateCore());
        EXPECT_NE(app.GetController(), nullptr);
        EXPECT_NE(app.GetCoreFactory(), nullptr);
        EXPECT_NE(app.GetEngine(), nullptr);
        if (round == 1) app.StopCore();
        app.ReleaseCore();
        EXPECT_EQ(app.GetController(), nullptr);
        EXPECT_EQ(app.GetCoreFactory(), nullptr);
        EXPECT_EQ(app.GetEngine(), nullptr);
    }
    const std::wstring text = ReadLog(log);
    const std::wstring line = L"ReleaseCore: the core still runs, stopping it first";
    const size_t first = text.find(line);
    EXPECT_NE(first, std::wstring::npos);
    // The second search begins one character after the first hit, so it finds only a repeated
    // warning.
    EXPECT_EQ(text.find(line, first + 1), std::wstring::npos) << "only the release without a stop";
    app.SetLogger(nullptr);
    std::remove(log.c_str());
}

} // namespace
