// SPDX-License-Identifier: MIT
// Large blocks of memory (memory_linux.cpp, memory_heap.cpp).
#pragma once

#include <cstddef>

namespace quentra::platform {

// A block of memory for a large buffer, resized to `size` bytes of which
// the first `keep` are kept; `oldSize` is its size so far (0 with a null
// block). Large blocks get the system's large pages where it has them, as
// first touches of fresh memory cost more than anything a run does with
// it. Throws std::bad_alloc.
char *ResizeBlock(char *block, std::size_t keep, std::size_t oldSize, std::size_t size);
// Releases a block of `size` bytes from ResizeBlock.
void FreeBlock(char *block, std::size_t size);

} // namespace quentra::platform
