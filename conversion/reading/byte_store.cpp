// SPDX-License-Identifier: MIT
#include "conversion/reading/byte_store.h"

#include "conversion/platform/memory.h"

#include <new>

namespace quentra {

ByteStore::~ByteStore() { platform::FreeBlock(data_, capacity_); }

void ByteStore::Grow(std::size_t wanted) {
    if (wanted < size_)
        throw std::bad_alloc(); // the sum that made it overflowed
    std::size_t capacity = wanted;
    if (capacity_ <= (static_cast<std::size_t>(-1) >> 1) && capacity < 2 * capacity_)
        capacity = 2 * capacity_;
    data_ = platform::ResizeBlock(data_, size_, capacity_, capacity);
    capacity_ = capacity;
}

} // namespace quentra
