// SPDX-License-Identifier: MIT
// Room in memory checked before a call into a library that does not check
// its own allocations (libxlsxwriter, parts of ReadStat): a shortage then
// becomes std::bad_alloc ("Out of memory.") instead of a write through a
// null pointer.
#pragma once

#include <cstddef>

namespace quentra::platform {

// What a probe asks for beyond the bytes the call is known to take: the
// library's small allocations around its large ones (cells, tree nodes,
// names, stdio buffers).
constexpr std::size_t kAllocationHeadroom = std::size_t{1} << 20;

// Allocates `bytes` plus `headroom` and gives them back at once; throws
// std::bad_alloc when they cannot be had. In one thread, what was just
// given back is there for the next allocations to take, so a call right
// after a probe that takes no more than the probe's size finds it. A probe
// made for every cell of a sheet keeps to a small headroom: a large block
// is a mapping of its own in some allocators (AddressSanitizer's), made
// and unmade at each probe.
void ProbeAllocation(std::size_t bytes, std::size_t headroom = kAllocationHeadroom);

} // namespace quentra::platform
