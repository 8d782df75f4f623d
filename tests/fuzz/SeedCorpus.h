#pragma once
// Runs every input of a seed corpus (tests/fixtures/NAME) through a fuzzer's reader, for the
// unit tests that replay the corpora under the sanitizers of their build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace seedcorpus {

inline void Replay(const char* corpus, void (*reader)(const std::uint8_t*, std::size_t)) {
    const char* source = std::getenv("TUL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path folder = std::filesystem::path(source) / "tests/fixtures" / corpus;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        reader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 5) << corpus;
}

} // namespace seedcorpus
