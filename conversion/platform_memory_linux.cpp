// Large blocks of memory on Linux: mappings of their own, grown in place by
// the kernel, on huge pages where the system offers them.

#include "conversion/platform.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace quentra::platform {

namespace {

// From this size on a block lives in a mapping of its own, grown in place
// or moved by the kernel without copying, and backed by huge pages where the
// system offers them: first touches of fresh memory, not parsing, dominate a
// large conversion, and huge pages make them some twenty times cheaper.
const std::size_t kMappedFrom = std::size_t{1} << 21;

bool IsMapped(std::size_t size) { return size >= kMappedFrom; }

} // namespace

char *ResizeBlock(char *block, std::size_t keep, std::size_t oldSize, std::size_t size) {
    void *moved;
    if (!IsMapped(size)) {
        moved = std::realloc(block, size);
        if (!moved)
            throw std::bad_alloc();
        return static_cast<char *>(moved);
    }
    if (IsMapped(oldSize)) {
        moved = mremap(block, oldSize, size, MREMAP_MAYMOVE);
    } else {
        moved = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (moved != MAP_FAILED) {
            if (keep)
                std::memcpy(moved, block, keep);
            std::free(block);
        }
    }
    if (moved == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    (void)madvise(moved, size, MADV_HUGEPAGE);
#endif
    return static_cast<char *>(moved);
}

void FreeBlock(char *block, std::size_t size) {
    if (IsMapped(size))
        munmap(block, size);
    else
        std::free(block);
}

} // namespace quentra::platform
