/*
 * Checks that a replaced tick source drives the Windows-style counters, sleeps and timed waits,
 * and that a reset restores the monotonic clock. The fake clocks move forward on each reading, so
 * long waits end without real time passing.
 */
#include "platform/win32/TickClock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct TickClockTest : ::testing::Test {
    // The source outlives the test body, and some sources capture locals by reference, so it is
    // dropped here.
    void TearDown() override { tick::ResetSource(); }
};

TEST_F(TickClockTest, ReplacedSourceDrivesBothCounters) {
    tick::SetSource([] { return 0x1'0000'0005ull; });
    EXPECT_TRUE(tick::IsReplaced());
    EXPECT_EQ(GetTickCount64(), 0x1'0000'0005ull);
    // 0x100000005 modulo 2^32 is 5.
    EXPECT_EQ(GetTickCount(), 5u); // the 32-bit count wraps
}

TEST_F(TickClockTest, ResetGivesBackTheMonotonicClock) {
    tick::SetSource([] { return 7ull; });
    tick::ResetSource();
    EXPECT_FALSE(tick::IsReplaced());
    std::uint64_t a = GetTickCount64();
    std::uint64_t b = GetTickCount64();
    EXPECT_LE(a, b);
    EXPECT_GT(a, 7u);
}

TEST_F(TickClockTest, SleepFollowsTheReplacedClock) {
    std::atomic<std::uint64_t> now{1000};
    tick::SetSource([&] { return now.fetch_add(5000); });
    Sleep(60000); // a minute of fake time passes in a few readings
    EXPECT_GE(now.load(), 1000u + 60000u);
}

TEST_F(TickClockTest, WaitForEndsWhenTheFakeClockPassesTheLimit) {
    std::atomic<std::uint64_t> now{0};
    tick::SetSource([&] { return now.fetch_add(2000); });
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    // At 2000 ms a reading, 30000 ms pass in about fifteen readings.
    EXPECT_FALSE(tick::WaitFor(cv, lock, 30000, [] { return false; }));
    EXPECT_TRUE(tick::WaitFor(cv, lock, 30000, [] { return true; }));
}

} // namespace
