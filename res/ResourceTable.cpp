/*
 * Finds embedded PNG bytes by a linear scan over the ids and returns uncopied views.
 */
#include "res/ResourceTable.h"

namespace res {

std::string_view FindPng(UINT id) {
    for (std::size_t i = 0; i < kPngResourceCount; ++i)
        if (kPngResources[i].id == id)
            return {reinterpret_cast<const char*>(kPngResources[i].data), kPngResources[i].size};
    return {};
}

} // namespace res
