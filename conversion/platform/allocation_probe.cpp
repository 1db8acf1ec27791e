// SPDX-License-Identifier: MIT
#include "conversion/platform/allocation_probe.h"

#include <cstdlib>
#include <new>

namespace quentra::platform {

void ProbeAllocation(std::size_t bytes) {
    void *probe = bytes > static_cast<std::size_t>(-1) - kAllocationHeadroom
                      ? nullptr
                      : std::malloc(bytes + kAllocationHeadroom);
    if (!probe)
        throw std::bad_alloc();
    std::free(probe);
}

} // namespace quentra::platform
