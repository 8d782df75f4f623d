/*
 * Checks that the lock can be entered again by its owner, keeps other threads out until each entry
 * is undone, and works with std::lock_guard.
 */
#include "platform/win32/CriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
    CCriticalSection cs;
    cs.Lock();
    EXPECT_TRUE(cs.TryLock()); // the owner may enter again
    bool otherGotIt = true;
    // Tried from another thread, since the owner would succeed.
    std::thread([&] { otherGotIt = cs.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    // Two entries, Lock and TryLock, need two Unlocks.
    cs.Unlock();
    cs.Unlock();
    std::thread([&] {
        otherGotIt = cs.TryLock();
        if (otherGotIt) cs.Unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSectionTest, GuardsSharedCountersUnderContention) {
    CCriticalSection cs;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::lock_guard outer(cs);
                // Re-enters on each round; a lock that is not recursive would hang here.
                std::lock_guard inner(cs);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}

} // namespace
