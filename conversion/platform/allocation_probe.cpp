// SPDX-License-Identifier: MIT
#include "conversion/platform/allocation_probe.h"

#include <cstdlib>
#include <new>

namespace quentra::platform {

void ProbeAllocation(std::size_t bytes, std::size_t headroom) {
    void *probe = bytes > static_cast<std::size_t>(-1) - headroom ? nullptr : std::malloc(bytes + headroom);
    if (!probe)
        throw std::bad_alloc();
    std::free(probe);
}

} // namespace quentra::platform
