// libFuzzer target: the registry stand-in's store file read, one value written, read again.
#include "tests/fuzz/files/FileReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzfiles::Registry(data, size);
    return 0;
}
