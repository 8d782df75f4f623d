// libFuzzer target: a firmware catalogue ("firmware.xml") parsed into its records.
#include "tests/fuzz/app/AppReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzapp::Catalogue(data, size);
    return 0;
}
