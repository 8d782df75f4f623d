// The fuzzer's seed frames (and any input it once failed on) through the receive path of a
// device task, each with the result it must give.
#include "tests/fuzz/protocol/OdpReceiveHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// Keyed by file name in the fixture directory. The codes 1, 2, 4 and 255 are the ones
// odpReceiveTest.cpp expects from odp_receive: authentication failed, type refused, handler or
// password failure, malformed PDU. The value -1 does not occur there; here it goes with frames
// whose names point to the Ethernet part.
const std::map<std::string, int> kExpected = {
    {"00.empty", -1},
    {"01.ethernet.short", -1},
    {"02.ethertype.wrong", -1},
    {"03.header.short", 255},
    {"04.header.only", 255},
    {"05.version.wrong", 255},
    {"06.code.request", 255},
    {"07.code.unknown", 255},
    {"08.transid.wrong", 255},
    {"10.discovery.good", 0},
    {"11.query.good", 0},
    {"12.get.good", 0},
    {"13.set.ok", 0},
    {"14.error.good", 0},
    {"15.error.long", 0},
    {"16.set.other", 0},
    {"17.error.other-first", 0},
    {"20.padded.end", 255},
    {"21.padded.caps", 0},
    {"22.padded.type-at-last-byte", 255},
    {"23.padded.end-at-last-byte", 255},
    {"24.padded.set-ok", 0},
    {"25.set.one-byte", 0},
    {"30.auth.bad", 1},
    {"31.auth.missing", 1},
    {"40.error.password", 4},
    {"90.tlv.end-only", 255},
    {"91.tlv.no-end", 255},
    {"92.tlv.broken", 255},
    {"93.tlv.long", 255},
    {"94.tlv.unknown", 2},
    {"95.tlv.forbidden-query", 2},
    {"96.tlv.forbidden-get", 2},
    {"97.tlv.length-short", 255},
    {"98.tlv.length-long", 255},
    {"99.error.short", 255},
    {"9a.tlv.inner-end", 0},
};

TEST(OdpFrameCorpus, EveryFrameGivesItsResult) {
    // Without this variable the fixtures can't be found, and the test fails rather than being
    // skipped.
    const char* root = std::getenv("TUL_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::filesystem::path dir = std::filesystem::path(root) / "tests/fixtures/odp-frames";
    // One context takes all frames, and the directory is listed in no fixed order, so no result
    // may depend on the frames handled before.
    odp_ctx_t* ctx = odpharness::MakeContext();
    ASSERT_NE(ctx, nullptr);
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> frame((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // The data pointer of an empty vector may or may not be null; passing nullptr makes the
        // empty file the same case everywhere.
        int result = odpharness::HandleFrame(ctx, frame.empty() ? nullptr : frame.data(), frame.size());
        auto it = kExpected.find(name);
        // A frame the fuzzer once failed on must at least be handled; it gets no verdict here.
        if (it != kExpected.end()) {
            EXPECT_EQ(result, it->second) << name;
        }
        ++replayed;
    }
    // The loop only meets files that exist, so a missing or empty directory would pass unnoticed
    // without this count.
    EXPECT_GE(replayed, static_cast<int>(kExpected.size()));
    odp_exit(ctx);
}

} // namespace
