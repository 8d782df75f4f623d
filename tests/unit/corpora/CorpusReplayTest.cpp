// The seed corpora of the file and text fuzzers, each input through its reader under the
// sanitizers of this build: none may crash, hang or break the property its fuzzer checks.
#include "tests/fuzz/SeedCorpus.h"
#include "tests/fuzz/files/FileReaders.h"

namespace {

TEST(CorpusReplay, IniFiles) { seedcorpus::Replay("ini-files", fuzzfiles::Ini); }
TEST(CorpusReplay, RegistryFiles) { seedcorpus::Replay("registry-files", fuzzfiles::Registry); }
TEST(CorpusReplay, SiteFiles) { seedcorpus::Replay("site-files", fuzzfiles::Site); }
TEST(CorpusReplay, UpgradeSources) { seedcorpus::Replay("upgrade-sources", fuzzfiles::UpgradeSourceText); }

} // namespace
