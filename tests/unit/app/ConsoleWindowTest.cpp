// The console window's scan through the request seam: a refused block ends the scan at once
// and is reported as refused; an accepted one waits for the core's reply.
#include "app/ConsoleWindow.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovMessages.h"
#include "tests/fixtures/controller/RecordingController.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class ConsoleWindowTest : public ::testing::Test {
protected:
    void SetUp() override { m_app.SetCore(&m_recorder, nullptr, nullptr); }
    void TearDown() override { m_app.SetCore(nullptr, nullptr, nullptr); }

    ovAppCore m_app;
    RecordingController m_recorder;
};

TEST_F(ConsoleWindowTest, TheSeamReachesTheRecorderAndRefusesLikeTheQueue) {
    ASSERT_EQ(AppController(), &m_recorder);
    auto valid = std::make_unique<CMSGCmdBlk>();
    valid->m_nCmdBlk = CMD_LOCATOR;
    auto invalid = std::make_unique<CMSGCmdBlk>();
    EXPECT_TRUE(AppController()->InsertReq(valid.release()));
    EXPECT_FALSE(AppController()->InsertReq(invalid.get()));
    EXPECT_FALSE(AppController()->InsertReq(nullptr));
    const auto offers = m_recorder.Offers();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_TRUE(offers[0].accepted);
    EXPECT_FALSE(offers[1].accepted);
    EXPECT_EQ(m_recorder.TakeAccepted().size(), 1u);
}

TEST_F(ConsoleWindowTest, ARefusedScanBlockEndsTheScan) {
    m_recorder.SetRefusing(true);
    ConsoleWindow window;
    EXPECT_FALSE(window.Scan(60000));
    const auto offers = m_recorder.Offers();
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].cmd, CMD_DISCOVERY);
    EXPECT_EQ(offers[0].index, REQ_DISCOVERY);
    EXPECT_EQ(offers[0].state, 1u);
    EXPECT_EQ(offers[0].msgId, static_cast<UINT>(WM_POLLER));
    EXPECT_FALSE(offers[0].accepted);
    EXPECT_TRUE(m_recorder.TakeAccepted().empty());
}

TEST_F(ConsoleWindowTest, AnAcceptedScanBlockWaitsForTheReply) {
    ConsoleWindow window;
    // Plays the response thread: the scan's end comes back as its reply message.
    std::thread core([&] {
        ASSERT_TRUE(m_recorder.WaitForOffers(1, 10000));
        auto accepted = m_recorder.TakeAccepted();
        ASSERT_EQ(accepted.size(), 1u);
        accepted[0]->m_uState = 2;
        window.Post(WM_POLLER, 0, reinterpret_cast<LPARAM>(accepted[0].release()));
    });
    EXPECT_TRUE(window.Scan(60000));
    core.join();
    EXPECT_TRUE(window.Devices().empty());
}

} // namespace
