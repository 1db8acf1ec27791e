#include "conversion/byte_store.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quentra {

namespace {

const std::size_t kFirstCapacity = std::size_t{1} << 16;

#ifdef __linux__
// From this size on the store lives in a mapping of its own, grown in place
// or moved by the kernel without copying, and backed by huge pages where the
// system offers them: first touches of fresh memory, not parsing, dominate a
// large conversion, and huge pages make them some twenty times cheaper.
const std::size_t kMappedFrom = std::size_t{1} << 21;

bool IsMapped(std::size_t capacity) { return capacity >= kMappedFrom; }

char *Reallocate(char *data, std::size_t keep, std::size_t oldCapacity, std::size_t capacity) {
    void *moved;
    if (!IsMapped(capacity)) {
        moved = std::realloc(data, capacity);
        if (!moved)
            throw std::bad_alloc();
        return static_cast<char *>(moved);
    }
    if (IsMapped(oldCapacity)) {
        moved = mremap(data, oldCapacity, capacity, MREMAP_MAYMOVE);
    } else {
        moved = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (moved != MAP_FAILED) {
            if (keep)
                std::memcpy(moved, data, keep);
            std::free(data);
        }
    }
    if (moved == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    (void)madvise(moved, capacity, MADV_HUGEPAGE);
#endif
    return static_cast<char *>(moved);
}

void Release(char *data, std::size_t capacity) {
    if (IsMapped(capacity))
        munmap(data, capacity);
    else
        std::free(data);
}

#else

char *Reallocate(char *data, std::size_t, std::size_t, std::size_t capacity) {
    void *moved = std::realloc(data, capacity);
    if (!moved)
        throw std::bad_alloc();
    return static_cast<char *>(moved);
}

void Release(char *data, std::size_t) { std::free(data); }

#endif

} // namespace

ByteStore::~ByteStore() { Release(data_, capacity_); }

void ByteStore::Grow(std::size_t more, std::size_t staged) {
    std::size_t wanted = size_ + more;
    if (wanted < size_)
        throw std::bad_alloc();
    std::size_t capacity = capacity_ ? capacity_ : kFirstCapacity;
    while (capacity < wanted) {
        if (capacity > (static_cast<std::size_t>(-1) >> 1))
            throw std::bad_alloc();
        capacity *= 2;
    }
    data_ = Reallocate(data_, size_ + staged, capacity_, capacity);
    capacity_ = capacity;
}

} // namespace quentra
