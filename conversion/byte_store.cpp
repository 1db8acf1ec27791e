#include "conversion/byte_store.h"

#include "conversion/platform.h"

#include <new>

namespace quentra {

namespace {
const std::size_t kFirstCapacity = std::size_t{1} << 16;
} // namespace

ByteStore::~ByteStore() { platform::FreeBlock(data_, capacity_); }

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
    data_ = platform::ResizeBlock(data_, size_ + staged, capacity_, capacity);
    capacity_ = capacity;
}

} // namespace quentra
