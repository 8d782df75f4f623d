// libFuzzer target: raw HTTP response headers, for the entity tag and the Content-Length.
#include "tests/fuzz/app/AppReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzapp::ResponseHeaders(data, size);
    return 0;
}
