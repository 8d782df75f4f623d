/*
 * Exercises the growing byte buffer, whose main rule is that text access finds a NUL inside the
 * storage while the length leaves that NUL out. Appends therefore reserve one byte more than the
 * data needs, and GetString can itself enlarge a buffer that was filled directly.
 */
#include "core/protocol/ovBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::uint8_t kBytes[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};

TEST(ovBuffer, AppendKeepsNulAfterData) {
    ovBuffer b(4);
    ASSERT_EQ(b.GetCapacity(), 4u);
    // Exactly the free room: the buffer grows to keep its NUL inside the storage.
    ASSERT_TRUE(b.Append(kBytes, 4));
    EXPECT_EQ(b.GetLength(), 4u);
    EXPECT_GE(b.GetCapacity(), 5u);
    EXPECT_EQ(b.GetData()[4], 0);
    EXPECT_STREQ(b.GetString(), "abcd");
}

TEST(ovBuffer, GrowsByHalfUntilItFits) {
    ovBuffer b(0);
    EXPECT_EQ(b.GetCapacity(), 0u);
    ASSERT_TRUE(b.Append(kBytes, 5)); // needs 6: 2 -> 3 -> 4 -> 6
    EXPECT_EQ(b.GetCapacity(), 6u);
    ASSERT_TRUE(b.Append(kBytes, 1)); // needs 7: 6 -> 9
    EXPECT_EQ(b.GetCapacity(), 9u);
    EXPECT_STREQ(b.GetString(), "abcdea");
}

TEST(ovBuffer, NullSourceFailsAndEmptyAppendSucceeds) {
    ovBuffer b(8);
    EXPECT_FALSE(b.Append(nullptr, 3));
    // Zero bytes count as success and change nothing, whereas a null source with a non-zero count
    // is an error.
    EXPECT_TRUE(b.Append(kBytes, 0));
    EXPECT_EQ(b.GetLength(), 0u);
}

TEST(ovBuffer, GetStringWithoutStorageIsEmpty) {
    ovBuffer b(0);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_STREQ(b.GetString(), "");
}

TEST(ovBuffer, GetStringOfAFullBufferStaysInsideStorage) {
    ovBuffer b(4);
    // Writing straight into the storage bypasses the NUL that Append adds. With all 4 bytes in
    // use, GetString has to grow the buffer to at least 5 before it can end the text.
    std::memcpy(b.GetData(), kBytes, 4);
    b.SetLength(10);
    EXPECT_EQ(b.GetLength(), 4u); // cut to the capacity
    EXPECT_STREQ(b.GetString(), "abcd");
    EXPECT_GE(b.GetCapacity(), 5u);
}

TEST(ovBuffer, SetReplacesAndAppendBufferAdds) {
    ovBuffer a(16), b(16);
    ASSERT_TRUE(a.Set(kBytes, 3));
    ASSERT_TRUE(a.Set(kBytes + 3, 2));
    EXPECT_STREQ(a.GetString(), "de");
    ASSERT_TRUE(b.Set(kBytes, 2));
    ASSERT_TRUE(b.AppendBuffer(a));
    EXPECT_STREQ(b.GetString(), "abde");
    ASSERT_TRUE(b.AppendBuffer(b)); // its own bytes, while growing
    EXPECT_STREQ(b.GetString(), "abdeabde");
    ovBuffer empty(0);
    EXPECT_TRUE(b.AppendBuffer(empty));
}

TEST(ovBuffer, ReserveIsExactAndKeepsContent) {
    ovBuffer b(2);
    ASSERT_TRUE(b.Append(kBytes, 1));
    // Reserve takes the requested size as it is, without the growth steps of Append, and a smaller
    // request later never shrinks the storage.
    ASSERT_TRUE(b.Reserve(100));
    EXPECT_EQ(b.GetCapacity(), 100u);
    EXPECT_TRUE(b.Reserve(50));
    EXPECT_EQ(b.GetCapacity(), 100u);
    EXPECT_STREQ(b.GetString(), "a");
}

} // namespace
