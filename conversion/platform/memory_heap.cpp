// SPDX-License-Identifier: MIT
// Large blocks of memory where the system offers nothing better than the
// heap (Windows, and POSIX systems other than Linux).

#include "conversion/platform/memory.h"

#include <cstdlib>
#include <new>

namespace quentra::platform {

char *ResizeBlock(char *block, std::size_t, std::size_t, std::size_t size) {
    void *moved = std::realloc(block, size);
    if (!moved)
        throw std::bad_alloc();
    return static_cast<char *>(moved);
}

void FreeBlock(char *block, std::size_t) { std::free(block); }

} // namespace quentra::platform
