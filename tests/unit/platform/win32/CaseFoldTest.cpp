// Case folding that does not depend on the program's locale.
#include "platform/win32/CaseFold.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(CaseFold, LettersFoldInEveryLocale) {
    for (const char* locale : {"C", "C.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        EXPECT_EQ(text::FoldCase(L"ABC xyz 09-_"), L"abc xyz 09-_");
        EXPECT_EQ(text::FoldCase(L"\u00C9TAGE \u00D7"), L"\u00E9tage \u00D7") << "Latin-1 capitals, not the sign";
        EXPECT_EQ(text::FoldCase(L"\u0416"), L"\u0436");
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
