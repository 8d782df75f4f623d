// Builders and odp_receive on one context never overlap, callbacks included.
#include "core/protocol/odp_requester.h"
#include "tests/fuzz/protocol/OdpTestParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The number of threads inside a watched callback at this moment; g_overlaps counts the entries
// that found another one there.
std::atomic<int> g_inside{0};
std::atomic<int> g_overlaps{0};
std::uint32_t g_lastId = 0; // written only inside the serialised calls

// fetch_add returns the old value, so a second thread that enters while one is inside sees 1 and
// is counted. The yield invites the other thread to run just then, which makes a missing lock far
// easier to hit.
void Enter() {
    if (g_inside.fetch_add(1) != 0) g_overlaps.fetch_add(1);
    std::this_thread::yield();
}

void Leave() {
    g_inside.fetch_sub(1);
}

int Receive(std::uint32_t, std::uint8_t, const std::uint8_t*, const odp_exchange_t* ex) {
    Enter();
    g_lastId = ex->trans_id;
    Leave();
    return 0;
}

int Send(const std::uint8_t*, std::uint32_t, const std::uint8_t*, const odp_exchange_t* ex) {
    Enter();
    g_lastId = ex->trans_id;
    Leave();
    return 0;
}

// Accepts any id, because the receiver replays one fixed PDU while the requester keeps drawing new
// ids.
int CheckTransId(odp_ctx_t*, const std::uint8_t*, int, std::uint32_t) {
    return 0;
}

int NextTransId(odp_ctx_t*, const std::uint8_t*, std::uint32_t* id) {
    Enter();
    *id = ++g_lastId;
    Leave();
    return 0;
}

TEST(OdpContextLock, BuildersAndReceiveAreSerialised) {
    odp_tlv_reg_t table[ODP_TLV_COUNT];
    // Every type gets the same receive handler and no fill handler; the query requests sent here
    // carry no values.
    for (std::uint32_t t = 0; t < ODP_TLV_COUNT; ++t) table[t] = {t, Receive, nullptr};
    odp_params_t params =
        odpharness::MakeParams({nullptr, nullptr, Send, CheckTransId, NextTransId, Receive});
    int error = 0;
    odp_ctx_t* ctx = odp_init(&params, table, ODP_TLV_COUNT, &error);
    ASSERT_NE(ctx, nullptr);

    const std::uint8_t dest[6] = {2, 0, 0, 0, 0, 1};
    // Type 2 with one byte, type 22 with two, then the End TLV: 9 bytes, or 43 with the 34-byte
    // header. Each PDU thus brings two handler calls.
    const std::uint8_t tlvs[] = {2, 1, 5, 22, 2, 'x', 0, 0, 0};
    std::vector<std::uint8_t> pdu(34 + sizeof tlvs, 0);
    pdu[1] = 1;
    pdu[3] = 3;
    std::memcpy(&pdu[4], dest, 6);
    std::memcpy(&pdu[34], tlvs, sizeof tlvs);

    std::thread requester([&] {
        const std::uint8_t types[] = {7, 22};
        for (int i = 0; i < 2000; ++i) EXPECT_EQ(odp_query_request(ctx, dest, types, 2), 0);
    });
    std::thread receiver([&] {
        for (int i = 0; i < 2000; ++i)
            EXPECT_EQ(odp_receive(ctx, pdu.data(), static_cast<std::uint32_t>(pdu.size())), 0);
    });
    // Both threads must have ended before the counter is judged and the context is released.
    requester.join();
    receiver.join();
    EXPECT_EQ(g_overlaps.load(), 0);
    odp_exit(ctx);
}

} // namespace
