#pragma once
// The program's PNG resources, painted at build time by tul_res_gen.
#include "platform/win32/WinTypes.h"

#include <cstddef>
#include <string_view>

namespace res {

struct PngResource {
    UINT id;
    const unsigned char* data;
    std::size_t size;
};

extern const PngResource kPngResources[];
extern const std::size_t kPngResourceCount;

// The PNG bytes of a resource id; empty when there is none.
std::string_view FindPng(UINT id);

} // namespace res
