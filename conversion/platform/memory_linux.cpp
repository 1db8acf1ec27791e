// SPDX-License-Identifier: MIT
// Large blocks of memory on Linux: mappings of their own, grown in place by
// the kernel, on huge pages where the system offers them.

#include "conversion/platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace quentra::platform {

namespace {

// From this size on a block lives in a mapping of its own, grown in place
// or moved by the kernel without copying, and backed by huge pages where the
// system offers them: first touches of fresh memory weigh heavily in a large
// conversion, and huge pages make them some twenty times cheaper. Measured,
// one 2 MiB page costs about as much as 64 KiB of small ones on first touch,
// so a block of 256 KiB is already cheaper on a page of its own.
const std::size_t kMappedFrom = std::size_t{1} << 18;
const std::size_t kHugePage = std::size_t{1} << 21;

bool IsMapped(std::size_t size) { return size >= kMappedFrom; }

// A mapping's length: whole huge pages. The kernel puts a mapping of whole
// huge pages on a huge-page boundary, so that every page of it can be a
// huge one; the odd end of any other length is faulted in 4 KiB at a time,
// hundreds of faults where a few would do. A length that cannot be rounded
// is left for mmap to refuse.
std::size_t MappedLength(std::size_t size) {
    const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    return rounded < size ? size : rounded;
}

} // namespace

char *ResizeBlock(char *block, std::size_t keep, std::size_t oldSize, std::size_t size) {
    void *moved;
    if (!IsMapped(size)) {
        moved = std::realloc(block, size);
        if (!moved)
            throw std::bad_alloc();
        return static_cast<char *>(moved);
    }
    const std::size_t length = MappedLength(size);
    if (IsMapped(oldSize)) {
        const std::size_t oldLength = MappedLength(oldSize);
        if (oldLength == length)
            return block;
        moved = mremap(block, oldLength, length, MREMAP_MAYMOVE);
    } else {
        moved = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (moved != MAP_FAILED) {
            if (keep)
                std::memcpy(moved, block, keep);
            std::free(block);
        }
    }
    if (moved == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    (void)madvise(moved, length, MADV_HUGEPAGE);
#endif
    return static_cast<char *>(moved);
}

void FreeBlock(char *block, std::size_t size) {
    if (IsMapped(size))
        munmap(block, MappedLength(size));
    else
        std::free(block);
}

} // namespace quentra::platform
