/*
 * Checks the printf-like FormatW and FormatA and the insert-based FormatMessageW by comparing
 * finished texts. Most tests build a table of results and expectations and hand it to ExpectRows;
 * huge widths and precisions are checked only for a bounded length. Arguments are type-safe, so a
 * wrong or missing one gives defined text.
 */
#include "platform/win32/Format.h"
#include "platform/win32/FormatMessageText.h"
#include "platform/win32/WinTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct Row {
    std::wstring got;
    std::wstring expected;
};

void ExpectRows(const std::vector<Row>& rows) {
    // The row number, counted from 0, is what identifies a failing entry, since the format is no
    // longer known here.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].got, rows[i].expected) << "row " << i;
}

// In a wide format %s takes wide text and %S narrow text. The last row passes 0x110000, one past
// the highest code point 0x10FFFF, and gets the replacement character.
TEST(FormatWTest, StringDirectivesTakeMsvcMeanings) {
    const std::string narrow = "narrow";
    ExpectRows({
        {FormatW(L"%s", L"wide"), L"wide"},
        {FormatW(L"%S", "narrow"), L"narrow"},
        {FormatW(L"%ls|%hs", L"w", "n"), L"w|n"},
        {FormatW(L"%s", std::wstring(L"std")), L"std"},
        {FormatW(L"%S", narrow), L"narrow"},
        {FormatW(L"%S", "caf\xC3\xA9"), L"caf\u00e9"}, // narrow texts are UTF-8
        {FormatW(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {FormatW(L"%s", "mismatched narrow"), L"mismatched narrow"}, // type-safe: still the text
        {FormatW(L"[%8s]", L"abc"), L"[     abc]"},
        {FormatW(L"[%-8s]", L"abc"), L"[abc     ]"},
        {FormatW(L"[%.2s]", L"abcdef"), L"[ab]"},
        {FormatW(L"%c%c", L'A', 'b'), L"Ab"},
        {FormatW(L"%c", static_cast<wchar_t>(0x110000)), L"\ufffd"},
    });
}

// The reverse of the wide format: here %s is narrow and %S wide, and wide text comes out as UTF-8.
TEST(FormatATest, NarrowFormatSwapsTheMeaningOfS) {
    EXPECT_EQ(FormatA("%s/%S", "narrow", L"wide"), "narrow/wide");
    EXPECT_EQ(FormatA("%S", L"caf\u00e9"), "caf\xC3\xA9");
    EXPECT_EQ(FormatA("%02X:%02X", 0x0A, 0xFF), "0A:FF");
}

TEST(FormatWTest, IntegerDirectives) {
    const DWORD big = 0xFFFFFFFFu;
    // Needs more than 32 bits: through %d it loses 4294967296, which leaves 705032704.
    const std::int64_t huge = 5000000000ll;
    // The h and hh sizes cut the value down: 70000 - 65536 = 4464 in 16 bits and 300 - 256 = 44 in
    // 8. A zero with precision 0 prints nothing. A star takes the width from the argument before
    // the value.
    ExpectRows({
        {FormatW(L"%d %i", 42, -42), L"42 -42"},
        {FormatW(L"%u", -1), L"4294967295"},
        {FormatW(L"%d", big), L"-1"},                 // a DWORD through %d reads as int
        {FormatW(L"%d", huge), L"705032704"},          // only 32 bits reach %d
        {FormatW(L"%I64d", huge), L"5000000000"},
        {FormatW(L"%I64d", std::numeric_limits<std::int64_t>::min()), L"-9223372036854775808"},
        {FormatW(L"%I64u", std::numeric_limits<std::uint64_t>::max()), L"18446744073709551615"},
        {FormatW(L"%lld", -huge), L"-5000000000"},
        {FormatW(L"%ld", LONG{-5}), L"-5"},
        {FormatW(L"%lu", DWORD{7}), L"7"},
        {FormatW(L"%x %X", 255, 255), L"ff FF"},
        {FormatW(L"%02X", 0x0A), L"0A"},
        {FormatW(L"%02X", 0x1FF), L"1FF"},             // width is a minimum
        {FormatW(L"%02x", static_cast<BYTE>(0xC1)), L"c1"},
        {FormatW(L"%02X", static_cast<char>(-1)), L"FF"}, // a char is a byte, not a sign-extended int
        {FormatW(L"%#x %#o", 255, 8), L"0xff 010"},
        {FormatW(L"[%5d][%-5d][%05d][%+d][% d]", 42, 42, -42, 42, 42), L"[   42][42   ][-0042][+42][ 42]"},
        {FormatW(L"%.3d|%.0d", 7, 0), L"007|"},
        {FormatW(L"%hd %hu %hhu", 70000, 70000, 300), L"4464 4464 44"},
        {FormatW(L"%*d|%-*d", 4, 1, 3, 2), L"   1|2  "},
        {FormatW(L"%d", true), L"1"},
        {FormatW(L"%d.%d.%d", 1u, 0u, 12u), L"1.0.12"},
    });
}

// Pointers print as 16 upper-case digits without 0x. A floating value through %d is rounded, not
// cut: 2.7 gives 3.
TEST(FormatWTest, OtherDirectives) {
    const void* p = reinterpret_cast<const void*>(std::uintptr_t{0xABCDEF});
    ExpectRows({
        {FormatW(L"100%%"), L"100%"},
        {FormatW(L"%p", p), L"0000000000ABCDEF"},
        {FormatW(L"%.2f", 3.14159), L"3.14"},
        {FormatW(L"%5.1f|%g", 2.26, 0.5), L"  2.3|0.5"},
        {FormatW(L"%s", 42), L"42"},    // a number through %s renders as its text
        {FormatW(L"%d", L"text"), L"text"}, // a text through %d renders as text
        {FormatW(L"%d", 2.7), L"3"},
    });
}

TEST(FormatWTest, WrongOrHostileFormatsRenderSafely) {
    // A directive without an argument renders as nothing, an unknown or unfinished one stays as
    // text, and %n writes nothing. A negative star width means left alignment, so -3 gives "1" and
    // two blanks.
    ExpectRows({
        {FormatW(L"%s%s%s%n%999999999d%.*s"), L""},
        {FormatW(L"%s%s%s%n%.*s", L"a"), L"a"},
        {FormatW(L"%d and %s", 1), L"1 and "},
        {FormatW(L"no directives", 1, 2, 3), L"no directives"},
        {FormatW(L"%q %y"), L"%q %y"},
        {FormatW(L"tail %"), L"tail %"},
        {FormatW(L"tail %-0"), L"tail %-0"},
        {FormatW(L"%n", 5), L""},
        {FormatW(L"%.*s", L"x", L"abc"), L"abc"}, // a text as precision is ignored
        {FormatW(L"%*d", -3, 1), L"1  "},
    });
    // The width and precision come from the format or the arguments, so without a cap a short
    // format could demand gigabytes.
    EXPECT_LE(FormatW(L"%999999999d", 1).size(), 4096u);
    EXPECT_LE(FormatW(L"%.999999999f", 1.0).size(), 9000u);
    EXPECT_LE(FormatW(L"%*.*d", 2147483647, 2147483647, 1).size(), 4096u);
}

// Inserts are numbered from 1 and may be reordered or repeated; a directive between exclamation
// marks formats one, so 42 with 04X gives 002A. %10 is the tenth insert, not the first followed by
// a zero, and %0 ends the text.
TEST(FormatMessageWTest, Inserts) {
    ExpectRows({
        {FormatMessageW(L"%1 has %2 devices", L"eth0", 3), L"eth0 has 3 devices"},
        {FormatMessageW(L"%2 before %1", L"a", L"b"), L"b before a"},
        {FormatMessageW(L"%1!d! of %2!04X!", 5, 42), L"5 of 002A"},
        {FormatMessageW(L"%1!S!", "narrow"), L"narrow"},
        {FormatMessageW(L"100%% done%."), L"100% done."},
        {FormatMessageW(L"line%nnext"), L"line\r\nnext"},
        {FormatMessageW(L"cut%0 here"), L"cut"},
        {FormatMessageW(L"%10", 1, 2, 3, 4, 5, 6, 7, 8, 9, L"ten"), L"ten"},
        {FormatMessageW(L"%1%1", L"x"), L"xx"},
    });
}

TEST(FormatMessageWTest, MissingOrHostileInsertsRenderSafely) {
    // A missing insert keeps its placeholder, unlike a missing FormatW argument. A lone percent
    // sign at the end is dropped, where FormatW keeps it.
    ExpectRows({
        {FormatMessageW(L"%1 and %3", L"a"), L"a and %3"},
        {FormatMessageW(L"%1"), L"%1"},
        {FormatMessageW(L"%1!d", 5), L"%1!d"},             // unclosed directive
        {FormatMessageW(L"%1!n!", 5), L""},                 // %n never writes
        {FormatMessageW(L"%1!s%s%s!", L"a"), L"a"},         // one directive reaches one argument
        {FormatMessageW(L"trailing %"), L"trailing "},
    });
    EXPECT_LE(FormatMessageW(L"%1!999999999d!", 1).size(), 4096u);
}

} // namespace
