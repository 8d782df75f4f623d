// libFuzzer target: a device's firmware-upgrade source text parsed and checked as an FTP target.
#include "tests/fuzz/files/FileReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzfiles::UpgradeSourceText(data, size);
    return 0;
}
