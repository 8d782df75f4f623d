// libFuzzer target: the site file's bytes through its reader and typed values.
#include "tests/fuzz/files/FileReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzfiles::Site(data, size);
    return 0;
}
