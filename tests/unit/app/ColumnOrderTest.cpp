/*
 * Checks that a display order of columns survives being stored as text. FormatColumnOrder writes
 * the columns' masks as hexadecimal numbers with spaces between them, and ReadColumnOrder turns
 * such a text into positions in a mask table. The reading cases cover damaged texts too, and the
 * last test runs both functions in sequence.
 */
#include "app/ColumnOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace {

// A column is identified by its position here, so 0x8 is column 3.
const DWORD kTable[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000};

std::vector<size_t> TableOrder() {
    std::vector<size_t> v(13);
    // Positions 0 to 12, the expected result where a text is not usable.
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST(ColumnOrderTest, WritesMasksInDisplayOrder) {
    EXPECT_EQ(FormatColumnOrder(std::span(kTable, 12)), L"1 2 4 8 10 20 40 80 100 200 400 800");
    // Four masks each of one, two and three digits make 24 characters, and 11 spaces bring it to
    // 35.
    EXPECT_EQ(FormatColumnOrder(std::span(kTable, 12)).size(), 35u);
    EXPECT_EQ(FormatColumnOrder(kTable), L"1 2 4 8 10 20 40 80 100 200 400 800 1000");
    const DWORD swapped[] = {0x1, 0x2, 0x8, 0x4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800};
    EXPECT_EQ(FormatColumnOrder(swapped), L"1 2 8 4 10 20 40 80 100 200 400 800");
}

TEST(ColumnOrderTest, ReadsStoredTexts) {
    struct Case {
        std::wstring text;
        std::vector<size_t> expected;
    };
    // The result names all thirteen columns once. In the repeated case 4 is missing, so its
    // position 2 follows after 11.
    const Case cases[] = {
        {L"1 2 4 8 10 20 40 80 100 200 400 800", TableOrder()},
        {L"1 2 8 4 10 20 40 80 100 200 400 800", {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {L"800 1 2 4 8 10 20 40 80 100 200 400", {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
        // The thirteenth mask is kept too, so the IPv6 column need not stand last.
        {L"1000 1 2 4 8 10 20 40 80 100 200 400 800", {12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        // 34 and 36 characters: table order.
        {L"1 2 8 4 10 20 40 80 100 200 400 80", TableOrder()},
        {L"1 2 8 4 10 20 40 80 100 200 400 800 ", TableOrder()},
        // Unknown token skipped, the unnamed columns follow in table order.
        {L"1 2 8 4 10 20 40 80 100 200 400 999", {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // A repeated token does not make a second column.
        {L"1 2 8 8 10 20 40 80 100 200 400 800", {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 12}},
        {L"", TableOrder()},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadColumnOrder(c.text, kTable), c.expected) << c.text.size();
}

TEST(ColumnOrderTest, RoundTrip) {
    const DWORD display[] = {0x20, 0x10, 0x1, 0x2, 0x4, 0x8, 0x40, 0x1000, 0x80, 0x100, 0x200, 0x400, 0x800};
    std::vector<size_t> order = ReadColumnOrder(FormatColumnOrder(display), kTable);
    ASSERT_EQ(order.size(), 13u);
    // Maps positions back to masks: 0x20 comes first, so order[0] is 5 and kTable[5] is 0x20
    // again.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(kTable[order[i]], display[i]);
}

} // namespace
