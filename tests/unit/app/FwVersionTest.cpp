/*
 * Checks the text side of firmware matching: version strings are split into numbers and a code,
 * image versions are compared with a device's version and hardware, and model names are cleaned
 * before they are looked up. The tables feed ParseVersion, HasNewerFirmware and FindModel
 * directly, with no device object involved. The models given to HasNewerFirmware get their images
 * from ParseVersion too, so a parser change can show up as a failure in both places.
 */
#include "app/FWVERSION.h"
#include "app/OVDEVICES.h"

#include <gtest/gtest.h>

namespace {

// Expected fields for one text. Of the digits after the major number, the last is the patch and
// those before it are the minor: 4.80 gives 8 and 0, 4.801 gives 80 and 1, and 4.8 gives 0 and 8.
struct VersionCase {
    const wchar_t* text;
    int major, minor, patch, build;
    const wchar_t* code;
};

TEST(ParseVersion, EveryPatternAndQuirk) {
    const VersionCase cases[] = {
        {L"V4.80(ABCD.4)", 4, 8, 0, 4, L"ABCD"},     // pattern 1
        {L"v4.80(ABCD.4)", 4, 8, 0, 4, L"ABCD"},
        {L"4.80(ABCD.4)", 4, 8, 0, 4, L"ABCD"},      // 2
        {L"4.80(ABCD4)", 4, 8, 0, 4, L"ABCD"},       // 3
        {L"480(ABCD.4)", 4, 8, 0, 4, L"ABCD"},       // 4
        {L"480ABCD4", 4, 8, 0, 4, L"ABCD"},          // 5
        {L"XYZ_480ABCD4", 4, 8, 0, 4, L"ABCD"},      // 6
        {L"V480(ABCD.4)", 4, 8, 0, 4, L"ABCD"},      // 7
        {L"V4.8(ABCD.4)", 4, 0, 8, 4, L"ABCD"},
        {L"V4.801(ABCD.12)", 4, 80, 1, 12, L"ABCD"},
        {L"V4.80(ABCD.4)C0", 4, 8, 0, 4, L"ABCD"},
        {L"1.00", 1, 0, 0, 0, L""},
        {L"V4", 4, 0, 0, 0, L""},
        {L"ABC", 0, 0, 0, 0, L""},
        {L"V5.12(ABCDEFGHIJ.3)", 5, 1, 2, 3, L"ABCDEFG"},  // code cut to 7
        {L"V4.80(ABCD.99999999999999)", 4, 8, 0, 2147483647, L"ABCD"},
    };
    for (const auto& c : cases) {
        __FWVERSION__ v;
        v.ParseVersion(c.text);
        EXPECT_EQ(v.m_nMajor, c.major) << c.text;
        EXPECT_EQ(v.m_nMinor, c.minor) << c.text;
        EXPECT_EQ(v.m_nPatch, c.patch) << c.text;
        EXPECT_EQ(v.m_nBuild, c.build) << c.text;
        EXPECT_EQ(v.m_szCode, c.code) << c.text;
    }
}

TEST(ParseVersion, EmptyTextLeavesRecordAndLongFieldsAreCut) {
    __FWVERSION__ v;
    // Empty text leaves the fields at -1, while text without a usable number, such as ABC in the
    // table above, sets them to 0.
    v.ParseVersion(L"");
    EXPECT_EQ(v.m_nMajor, -1);
    EXPECT_EQ(v.m_nBuild, -1);
    __FWVERSION__ w;
    w.ParseVersion(L"V4.80(" + std::wstring(40, L'A') + L".4)");
    EXPECT_EQ(w.m_nMinor, 8);
    EXPECT_EQ(w.m_szCode, L"AAAAAAA");
}

OVMODEL Model(const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> images) {
    OVMODEL m;
    m.SetName(name);
    for (auto [version, hw] : images) {
        auto v = std::make_unique<__FWVERSION__>();
        v->ParseVersion(version);
        v->SetHwMajorVersion(hw);
        m.m_Images.push_back(std::move(v));
    }
    return m;
}

struct NewerCase {
    const char* what;
    std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> images;  // version, hardware major
    const wchar_t* fw;
    const wchar_t* hw;
    bool newer;
};

// Major, minor, patch and build are compared in that order, so 5.00 build 0 beats 4.99 build 9. An
// image counts only if its hardware major equals the number before the point in the device's text;
// empty text counts as 1, and text that is no number matches nothing, not even the same text.
TEST(CheckNewerFirmware, FlagOnlyForNewerImageOfSameHardware) {
    // The image lists only refer to arrays whose lifetime is tied to this local table, so rows
    // must not be copied out of it.
    const NewerCase cases[] = {
        {"equal and older images", {{L"V4.80(ABCD.4)", L"1"}, {L"V4.79(ABCD.9)", L"1"}, {L"V3.99(ABCD.9)", L"1"}},
         L"V4.80(ABCD.4)", L"", false},
        {"a newer build",
         {{L"V4.80(ABCD.4)", L"1"}, {L"V4.79(ABCD.9)", L"1"}, {L"V3.99(ABCD.9)", L"1"}, {L"V4.80(ABCD.5)", L"1"}},
         L"V4.80(ABCD.4)", L"", true},
        {"newer patch", {{L"V4.81(ABCD.1)", L"1"}}, L"V4.80(ABCD.4)", L"1.0", true},
        {"newer major, lower rest", {{L"V5.00(ABCD.0)", L"1"}}, L"V4.99(ABCD.9)", L"1.0", true},
        {"code takes no part", {{L"V4.80(ZZZZ.4)", L"1"}}, L"V4.80(ABCD.4)", L"", false},
        {"hardware 2 image, empty hardware text", {{L"V9.99(ABCD.9)", L"2"}}, L"V4.80(ABCD.4)", L"", false},
        {"hardware 2 image, hardware 1.5", {{L"V9.99(ABCD.9)", L"2"}}, L"V4.80(ABCD.4)", L"1.5", false},
        {"hardware 2 image, hardware 2.1", {{L"V9.99(ABCD.9)", L"2"}}, L"V4.80(ABCD.4)", L"2.1", true},
        {"image without hardware element on hardware 2", {{L"V9.99(ABCD.9)", L"1"}}, L"V4.80(ABCD.4)", L"2.0", false},
        {"device without firmware text", {{L"V1.00(ABCD.0)", L"1"}}, L"", L"", true},
        {"hardware text not a number", {{L"V9.99(ABCD.9)", L"1"}}, L"V4.80(ABCD.4)", L"rev A", false},
        {"image hardware text not a number", {{L"V9.99(ABCD.9)", L"x"}}, L"V4.80(ABCD.4)", L"x", false},
        {"no images", {}, L"V4.80(ABCD.4)", L"", false},
    };
    for (const auto& c : cases) {
        OVMODEL m = Model(L"AB12C", c.images);
        EXPECT_EQ(m.HasNewerFirmware(c.fw, c.hw), c.newer) << c.what;
    }
}

TEST(FindModel, CleanedModelMatchesWithoutCase) {
    OVDEVICES record;
    for (const wchar_t* name : {L"XY9", L"AB-12 C", L"AB12C"}) {
        auto m = std::make_unique<OVMODEL>();
        m->SetName(name);
        record.m_Models.push_back(std::move(m));
    }
    const OVMODEL* second = std::next(record.m_Models.begin())->get();
    EXPECT_EQ(second->m_szName, L"AB12C");
    const std::pair<const wchar_t*, const OVMODEL*> cases[] = {
        {L"AB-12 C\r\n", second}, {L"ab 12c", second}, {L"AB-12C", second}, {L"AB12D", nullptr}, {L"", nullptr},
    };
    // FindModel is given text that is already cleaned, which leaves only the difference in case
    // for it to ignore.
    for (auto [model, expected] : cases)
        EXPECT_EQ(record.FindModel(OVDEVICES::CleanModelText(model)), expected) << "first of duplicates wins";
}

}  // namespace
