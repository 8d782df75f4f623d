/*
 * Exercises the packet class on two levels: raw byte storage with its growth and read rules, and
 * the Ethernet view over it, with two addresses, an EtherType and a payload from byte 14 on.
 * Frames are built or copied whole, and the header and payload accessors depend on the stored
 * length, so a frame shorter than its header yields nothing.
 */
#include "core/protocol/ovPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const std::uint8_t kDest[6] = {0x03, 0x00, 0x5e, 0xc1, 0xc1, 0x01};
const std::uint8_t kSrc[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0xaa};

// Bytes 12 and 13 hold the EtherType, so they are written only if the frame reaches that far; a
// 13-byte frame keeps plain filler.
std::vector<std::uint8_t> Frame(std::size_t n, std::uint8_t t0, std::uint8_t t1) {
    std::vector<std::uint8_t> f(n, 0x11);
    if (n > 13) {
        f[12] = t0;
        f[13] = t1;
    }
    return f;
}

TEST(ovPacket, IsOdpFrame) {
    // A frame of 14 bytes is a bare header and already qualifies, while 13 does not. The case C1
    // 00 shows that both type bytes are compared.
    struct Case {
        std::size_t size;
        std::uint8_t t0, t1;
        bool odp;
    } cases[] = {{13, 0xC1, 0xC1, false},
                 {14, 0xC1, 0xC1, true},
                 {60, 0x08, 0x00, false},
                 {60, 0xC1, 0x00, false},
                 {60, 0xC1, 0xC1, true}};
    for (const Case& c : cases) {
        ovPacket p(2048);
        auto f = Frame(c.size, c.t0, c.t1);
        ASSERT_TRUE(p.Append(f.data(), static_cast<std::uint32_t>(f.size())));
        EXPECT_EQ(p.IsOdpFrame(), c.odp) << c.size;
    }
}

TEST(ovPacket, ShortFrameHasNoHeaderOrPayload) {
    ovPacket p(2048);
    auto f = Frame(13, 0xC1, 0xC1);
    ASSERT_TRUE(p.Append(f.data(), 13));
    EXPECT_EQ(p.GetPayload(), nullptr);
    EXPECT_EQ(p.GetPayloadLength(), 0u);
    EXPECT_EQ(p.GetEthHeader(), nullptr);
    std::uint8_t out[4];
    EXPECT_EQ(p.ReadPayload(out, 4, 0), -1);
    EXPECT_EQ(p.SwapEtherType(true), 0);
}

TEST(ovPacket, BuildFrameFromSmallCapacity) {
    // The capacity covers the header only, so adding 42 payload bytes has to grow the storage to
    // hold 56.
    ovPacket p(14);
    std::uint8_t pdu[42];
    for (int i = 0; i < 42; ++i) pdu[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(p.BuildFrame(kDest, kSrc, pdu, 42));
    ASSERT_EQ(p.GetLength(), 56u);
    EXPECT_EQ(std::memcmp(p.GetData(), kDest, 6), 0);
    EXPECT_EQ(std::memcmp(p.GetEthHeader()->source, kSrc, 6), 0);
    EXPECT_EQ(p.GetData()[12], 0xC1);
    EXPECT_EQ(p.GetData()[13], 0xC1);
    // Both type bytes are equal, so the value reads the same in either byte order.
    EXPECT_EQ(p.SwapEtherType(true), 0xC1C1);
    EXPECT_EQ(p.GetPayloadLength(), 42u);
    EXPECT_EQ(std::memcmp(p.GetPayload(), pdu, 42), 0);

    ovPacket copy(0);
    // CopyFrame keeps the payload and takes new addresses. When source and target are the same
    // packet, the payload must survive the rewriting of the header in front of it.
    ASSERT_TRUE(copy.CopyFrame(kSrc, kDest, p));
    EXPECT_EQ(copy.GetLength(), 56u);
    EXPECT_EQ(std::memcmp(copy.GetPayload(), pdu, 42), 0);
    ASSERT_TRUE(p.CopyFrame(kSrc, kDest, p)); // from itself
    EXPECT_EQ(std::memcmp(p.GetPayload(), pdu, 42), 0);
    EXPECT_EQ(std::memcmp(p.GetData(), kSrc, 6), 0);
}

TEST(ovPacket, ReadStaysInsideData) {
    ovPacket empty(16);
    std::uint8_t out[8] = {};
    EXPECT_EQ(empty.Read(out, 8, 0), -1);
    ovPacket p(16);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(p.Assign(bytes, 5));
    // An offset at or past the end reads 0 bytes, which differs from the -1 of an empty packet.
    // From offset 3 of 5 bytes only 2 are left, so a request for 8 returns 2.
    EXPECT_EQ(p.Read(out, 8, 5), 0);
    EXPECT_EQ(p.Read(out, 8, 9), 0);
    EXPECT_EQ(p.Read(out, 8, 3), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(p.Read(out, 2, 0), 2);
}

TEST(ovPacket, AssignStringStoresNulOutsideLength) {
    ovPacket p(0);
    ASSERT_TRUE(p.AssignString("abc"));
    EXPECT_EQ(p.GetLength(), 3u);
    EXPECT_GE(p.GetCapacity(), 4u);
    EXPECT_EQ(p.GetData()[3], 0);
    EXPECT_FALSE(p.AssignString(nullptr));
}

TEST(ovPacket, GrowthRules) {
    ovPacket p(0);
    const std::uint8_t bytes[5] = {};
    ASSERT_TRUE(p.Append(bytes, 5)); // 2 -> 3 -> 4 -> 6
    EXPECT_EQ(p.GetCapacity(), 6u);
    // AppendFill grows to exactly 5 + 10 = 15 bytes and leaves no spare byte, unlike Append.
    ASSERT_TRUE(p.AppendFill(0x7F, 10)); // exactly the new length
    EXPECT_EQ(p.GetCapacity(), 15u);
    ASSERT_TRUE(p.AppendFill(0x7E, 1)); // one byte goes through Append: 15 -> 22
    EXPECT_EQ(p.GetCapacity(), 22u);
    EXPECT_EQ(p.GetLength(), 16u);
    EXPECT_EQ(p.GetData()[14], 0x7F);
    EXPECT_EQ(p.GetData()[15], 0x7E);
    // Doubling 16 bytes exceeds the capacity of 22, so the storage grows while it is also the
    // source. Byte 31 must equal the old byte 15.
    ASSERT_TRUE(p.AppendPacket(p));
    EXPECT_EQ(p.GetLength(), 32u);
    EXPECT_EQ(p.GetData()[31], 0x7E);
    // A length beyond the storage is cut to the capacity.
    p.SetLength(1000);
    EXPECT_EQ(p.GetLength(), p.GetCapacity());
    p.Clear();
    EXPECT_EQ(p.GetLength(), 0u);
}

} // namespace
