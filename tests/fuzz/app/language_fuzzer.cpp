// libFuzzer target: a display-language file loaded and every text of it looked up.
#include "tests/fuzz/app/AppReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzapp::LanguageFile(data, size);
    return 0;
}
