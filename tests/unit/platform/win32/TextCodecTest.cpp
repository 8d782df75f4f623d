/*
 * Checks conversions between wide strings and UTF-8, UTF-16LE and Latin-1 bytes, and the helpers
 * that count, cut and compare text. Most tests walk a table of inputs and expected results, and
 * valid text is also sent there and back. Malformed Unicode must come out as U+FFFD instead of
 * failing, while Latin-1 encoding reports a character it cannot hold through an empty optional.
 * The tests share no state.
 */
#include "platform/win32/TextCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCodecTest, Utf8RoundTrips) {
    const std::wstring texts[] = {L"", L"plain", L"caf\u00e9", L"\u65e5\u672c\u8a9e", L"\U0001F600 \U0010FFFF"};
    for (const auto& t : texts) EXPECT_EQ(text::FromUtf8(text::ToUtf8(t)), t);
    // A round trip would also pass with matching mistakes in both directions, so the exact bytes
    // of a two-, three- and four-byte character are pinned.
    EXPECT_EQ(text::ToUtf8(L"\u00e9\u20ac\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(TextCodecTest, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"\xC0\x80", L"\ufffd\ufffd"},            // overlong NUL
        {"\xED\xA0\x80", L"\ufffd\ufffd\ufffd"},  // encoded surrogate
        {"a\xE2\x82", L"a\ufffd\ufffd"},         // cut sequence
        {"\xF4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"}, // above U+10FFFF
        {"\x80z", L"\ufffdz"},
        {"\xFF", L"\ufffd"},
    };
    // Replacement goes byte by byte: ED A0 80 gives three marks, not one, and 80 followed by z
    // keeps the z.
    for (const Case& c : cases) EXPECT_EQ(text::FromUtf8(c.bytes), c.expected);
    EXPECT_EQ(text::ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextCodecTest, Utf16LeWithSurrogates) {
    // The explicit length keeps the embedded zero bytes in the expected string.
    EXPECT_EQ(text::ToUtf16Le(L"A\u00e9"), std::string("A\0\xE9\0", 4));
    // 1F600 less 10000 is F600, which splits into D83D and DE00, stored low byte first.
    EXPECT_EQ(text::ToUtf16Le(L"\U0001F600"), std::string("\x3D\xD8\x00\xDE", 4));
    const std::wstring texts[] = {L"", L"ODP log", L"\u65e5\U0001F600\U00010000\U0010FFFF"};
    for (const auto& t : texts) EXPECT_EQ(text::FromUtf16Le(text::ToUtf16Le(t)), t);
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {std::string("\x00\xD8\x41\x00", 4), L"\ufffdA"}, // lone high surrogate
        {std::string("\x00\xDC", 2), L"\ufffd"},          // lone low surrogate
        {std::string("A\0B", 3), L"A"},                   // odd trailing byte dropped
        {std::string("\x3D\xD8", 2), L"\ufffd"},          // pair cut at the end
    };
    for (const Case& c : cases) EXPECT_EQ(text::FromUtf16Le(c.bytes), c.expected);
}

TEST(TextCodecTest, Utf16UnitsCountAndCutWholeCharacters) {
    struct Case {
        std::wstring text;
        size_t units;
        size_t cutAt;
        std::wstring cut;
    };
    const Case cases[] = {
        {L"", 0, 3, L""},
        {L"abcd", 4, 3, L"abc"},
        {L"ab\U0001F600", 4, 4, L"ab\U0001F600"},
        {L"ab\U0001F600", 4, 3, L"ab"},  // the pair does not fit in one unit
        {L"\u00e9\u65e5", 2, 5, L"\u00e9\u65e5"},
        {L"abc", 3, 0, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::Utf16Length(c.text), c.units);
        // The limit counts UTF-16 units, so a cut may come out one short: three units of "ab" plus
        // a pair leave two.
        EXPECT_EQ(text::CutToUtf16(c.text, c.cutAt), c.cut);
    }
}

TEST(TextCodecTest, Latin1) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::wstring wide = text::FromLatin1(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0xE9], L'\u00e9');
    EXPECT_EQ(text::ToLatin1(wide), all);
    EXPECT_EQ(text::ToLatin1(L"\u00ff"), "\xFF");
    // One character above U+00FF fails the whole conversion; the part before it is not returned.
    EXPECT_EQ(text::ToLatin1(L"ok \u0100"), std::nullopt);
    EXPECT_EQ(text::ToLatin1(L"\u20ac"), std::nullopt);
}

TEST(TextCodecTest, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(text::EqualsNoCase(L"Setting", L"SETTING"));
    EXPECT_FALSE(text::EqualsNoCase(L"Setting", L"Settings"));
    EXPECT_FALSE(text::EqualsNoCase(L"\u00c9", L"\u00e9"));
    EXPECT_EQ(text::ToLowerAscii(L"GUI-\u00c9[Z]"), L"gui-\u00c9[z]");
}

} // namespace
