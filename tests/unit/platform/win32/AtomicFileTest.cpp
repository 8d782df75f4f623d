// Copying a file over another through a temporary file: the target is the old file or the whole
// copy, a file copied onto itself stays intact, and a failure leaves the target and no temporary.
#include "platform/win32/AtomicFile.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator gives no fixed order. A temporary left behind shows up as an
// extra name in the comparison.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AtomicFileCopy, ReplacesTheTargetWithTheWholeFile) {
    TempDir dir;
    // 196625 bytes: three blocks of 64 KiB and 17 more, so a copy in such blocks ends with a short
    // one. The fill below runs through all byte values, zero included.
    std::string big(3 * 65536 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    dir.Write("source.bin", big);
    dir.Write("target.bin", "an older image");
    ::chmod(dir.Path("target.bin").c_str(), 0600);
    int error = 0;
    ASSERT_TRUE(atomicfile::Copy(dir.Path("source.bin"), dir.Path("target.bin"), &error)) << error;
    EXPECT_EQ(dir.Read("target.bin"), big);
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("target.bin").c_str(), &st), 0);
    // The 0600 of the old target does not carry over to the new file.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"source.bin", "target.bin"}));
}

TEST(AtomicFileCopy, LeavesAFileCopiedOntoItselfIntact) {
    TempDir dir;
    dir.Write("image.bin", "the image");
    // A second name for the same inode, so comparing the paths as text would not show that source
    // and target are one file.
    fs::create_hard_link(dir.Path("image.bin"), dir.Path("link.bin"));
    EXPECT_TRUE(atomicfile::Copy(dir.Path("image.bin"), dir.Path("image.bin")));
    EXPECT_TRUE(atomicfile::Copy(dir.Path("image.bin"), dir.Path("./link.bin")));
    EXPECT_EQ(dir.Read("image.bin"), "the image");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"image.bin", "link.bin"}));
}

TEST(AtomicFileCopy, FailsWithoutTouchingTheTarget) {
    struct Case {
        std::string name;
        std::string from, to;  // relative to the folder
        int error;
    };
    // The last case works because files in /proc report a size of 0 yet yield text when read.
    const Case cases[] = {
        {"no source", "missing.bin", "target.bin", ENOENT},
        {"a folder as the source", "folder", "target.bin", EISDIR},
        {"no folder for the target", "source.bin", "gone/target.bin", ENOENT},
        {"a source whose size is not its content", "/proc/self/status", "target.bin", EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so nothing left by one can hide or cause a failure in the
        // next.
        TempDir dir;
        dir.Write("source.bin", "new");
        dir.Write("target.bin", "old");
        fs::create_directory(dir.Path("folder"));
        // A leading slash marks a path used as it stands; the others are placed in the folder.
        const std::string from = c.from.front() == '/' ? c.from : dir.Path(c.from);
        int error = 0;
        EXPECT_FALSE(atomicfile::Copy(from, dir.Path(c.to), &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(dir.Read("target.bin"), "old");
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder", "source.bin", "target.bin"}));
    }
}

} // namespace
