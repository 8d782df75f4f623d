// libFuzzer target: an INI file (settings, the TFTP service's) read, one key written, read again.
#include "tests/fuzz/files/FileReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzfiles::Ini(data, size);
    return 0;
}
