// The seed corpora of the application's fuzzers (language files, firmware catalogues, response
// headers), each input through its reader under the sanitizers of this build.
#include "tests/fuzz/SeedCorpus.h"
#include "tests/fuzz/app/AppReaders.h"

namespace {

TEST(AppCorpusReplay, LanguageFiles) { seedcorpus::Replay("language-files", fuzzapp::LanguageFile); }
TEST(AppCorpusReplay, FirmwareCatalogues) { seedcorpus::Replay("firmware-catalogues", fuzzapp::Catalogue); }
TEST(AppCorpusReplay, ResponseHeaders) { seedcorpus::Replay("http-headers", fuzzapp::ResponseHeaders); }

} // namespace
