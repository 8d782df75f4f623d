/*
 * Exercises command blocks and the bounded queue that hands pointers from one thread to another.
 * The queue owns the items it still holds and deletes them when it is destroyed, while a popped or
 * refused item belongs to the caller, so the tests delete those themselves. Several tests start a
 * second thread to show what ends a blocked Pop: a pushed item, an abort, or a time-out measured
 * by the replaceable tick clock.
 */
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovQueue.h"
#include "platform/win32/TickClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct Counted {
    // One count serves all tests here and is never reset, so an object leaked by an earlier test
    // would upset the exact values 2 and 0 checked later.
    static inline std::atomic<int> alive{0};
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

TEST(CmdBlockTest, ValidIdsAreOneTo6021) {
    struct Case {
        int id;
        bool valid;
    };
    for (Case c : {Case{0, false}, Case{1, true}, Case{6007, true}, Case{6021, true}, Case{6022, false},
                   Case{-1, false}}) {
        CMSGCmdBlk block;
        block.m_nCmdBlk = c.id;
        EXPECT_EQ(block.IsValid(), c.valid) << c.id;
    }
}

TEST(CmdBlockTest, NewBlockIsZeroAndSetBlkRequestLeavesOneType) {
    CMSGCmdBlk block;
    EXPECT_EQ(block.m_nCmdBlk, 0);
    EXPECT_EQ(block.m_uState, 0u);
    EXPECT_EQ(block.m_pDevice, nullptr);
    EXPECT_TRUE(block.m_TlvList.empty());
    // Three types go in first to tell replacing from appending: the list must end as {22}, not {4,
    // 5, 7, 22}.
    block.m_TlvList = {4, 5, 7};
    SetBlkRequest(&block, REQ_GET, 22);
    EXPECT_EQ(block.m_nCmdIndex, REQ_GET);
    EXPECT_EQ(block.m_TlvList, OdpTypeList{22});
}

TEST(CmdBlockTest, ProgressCopyIsAnIndependentBlockTaggedWithItsTask) {
    CMSGCmdBlk block;
    block.m_nCmdBlk = CMD_REBOOT;
    block.m_nCmdIndex = REQ_SET;
    block.m_uState = 4;
    block.m_TlvList = {26};
    block.m_uMsgId = 0x940;
    CMSGCmdBlk* copy = block.MakeProgressCopy(77);
    EXPECT_NE(copy, &block);
    EXPECT_EQ(copy->ProgressOf(), 77u);
    EXPECT_EQ(block.ProgressOf(), 0u);
    EXPECT_EQ(copy->m_uState, 4u);
    EXPECT_EQ(copy->m_TlvList, OdpTypeList{26});
    copy->m_uState = 5;
    EXPECT_EQ(block.m_uState, 4u);
    delete copy;
}

TEST(QueueTest, CapacityIs8192ForBlocksAnd2048ForPackets) {
    EXPECT_EQ(ovQueue<CMSGCmdBlk*>::kCapacity, 8192u);
    EXPECT_EQ(ovQueue<ovPacket*>::kCapacity, 2048u);
    ovQueue<Counted*> queue;
    for (int i = 0; i < 8192; ++i)
        ASSERT_TRUE(queue.Push(new Counted));
    // Push number 8193 must fail at once instead of waiting for room, and the refused object stays
    // with the caller.
    Counted* extra = new Counted;
    EXPECT_FALSE(queue.Push(extra));
    delete extra;
    EXPECT_EQ(queue.GetCount(), 8192u);
}

TEST(QueueTest, DestroyedQueueDeletesWhatItHolds) {
    {
        ovQueue<Counted*> queue;
        queue.Push(new Counted);
        queue.Push(new Counted);
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(QueueTest, AbortRefusesPushesButLetsQueuedItemsOut) {
    ovQueue<Counted*> queue;
    auto* first = new Counted;
    auto* second = new Counted;
    queue.Push(first);
    queue.Push(second);
    EXPECT_TRUE(queue.Abort());
    EXPECT_TRUE(queue.IsAborted());
    auto* late = new Counted;
    EXPECT_FALSE(queue.Push(late));
    delete late;
    EXPECT_EQ(queue.Pop(INFINITE), first);
    EXPECT_EQ(queue.Pop(INFINITE), second);
    // Once aborted and drained, the queue answers null even to an unlimited wait. If that broke,
    // the test would hang here rather than fail.
    EXPECT_EQ(queue.Pop(INFINITE), nullptr);
    delete first;
    delete second;
}

TEST(QueueTest, AbortWakesAWaitWithoutLimit) {
    ovQueue<Counted*> queue;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        EXPECT_EQ(queue.Pop(INFINITE), nullptr);
        returned = true;
    });
    // Nothing makes sure the waiter is already inside Pop, so the abort may come first; both
    // orders must end in null.
    queue.Abort();
    waiter.join();
    EXPECT_TRUE(returned);
}

TEST(QueueTest, TimeOutFollowsTheTickClock) {
    std::atomic<std::uint64_t> now{1000};
    // The source reads a local variable by reference, so it has to be reset before this test
    // returns.
    tick::SetSource([&] { return now.load(); });
    ovQueue<Counted*> queue;
    std::atomic<bool> returned{false};
    std::uint64_t started = 0, ended = 0;
    std::thread waiter([&] {
        started = GetTickCount64();
        EXPECT_EQ(queue.Pop(5000), nullptr);
        ended = GetTickCount64();
        returned = true;
    });
    // Each turn adds 100 ticks per real millisecond, so the 5000 tick limit passes after about 50
    // turns.
    while (!returned) {
        now += 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
    EXPECT_GE(ended - started, 5000u);
    // Waiting by the real clock would take 5 s, that is some 500000 ticks of this loop; a slow
    // (sanitized) waiter may notice the time-out some ticks late.
    EXPECT_LE(ended - started, 50000u);
    tick::ResetSource();
}

TEST(QueueTest, PopReturnsItemsInOrderAcrossThreads) {
    ovQueue<Counted*> queue;
    std::vector<Counted*> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(new Counted);
    std::thread producer([&] {
        for (Counted* item : items)
            queue.Push(item);
    });
    // The consumer may overtake the producer and then waits in Pop. With 100 items the queue can't
    // fill, so no push is refused.
    for (Counted* expected : items) {
        Counted* got = queue.Pop(INFINITE);
        EXPECT_EQ(got, expected);
        delete got;
    }
    producer.join();
}

} // namespace
