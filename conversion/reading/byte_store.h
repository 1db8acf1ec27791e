// SPDX-License-Identifier: MIT
// A growable run of bytes in one piece of memory, from the platform layer
// (large pages where the system has them). The row store keeps every output
// row in one, so that a run makes no heap string per row and the rows go
// to the output exactly as they lie; the line reader reads into one.
#pragma once

#include "conversion/platform/memory.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

namespace quentra {

class ByteStore {
  public:
    ByteStore() = default;
    ~ByteStore();
    ByteStore(const ByteStore &) = delete;
    ByteStore &operator=(const ByteStore &) = delete;

    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    char *Data() { return data_; }
    std::string_view View() const { return {data_, size_}; }

    // Makes room for `capacity` bytes in all, keeping the stored ones;
    // growing, the capacity at least doubles.
    void Reserve(std::size_t capacity) {
        if (capacity > capacity_)
            Grow(capacity);
    }
    // Sets the number of stored bytes; `size` is at most Capacity(), and
    // bytes beyond the stored ones are whatever was written there.
    void SetSize(std::size_t size) { size_ = size; }
    void Clear() { size_ = 0; }

    // Adds `count` bytes at the end and hands them out to be written.
    char *Extend(std::size_t count) {
        if (count > capacity_ - size_)
            Grow(size_ + count < kFirstCapacity ? kFirstCapacity : size_ + count);
        char *added = data_ + size_;
        size_ += count;
        return added;
    }
    void Append(std::string_view bytes) {
        if (!bytes.empty())
            std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
    }

  private:
    // A store that grows starts at one large page (2 MiB on x86-64): its
    // first touches cost one fault, not hundreds.
    static constexpr std::size_t kFirstCapacity = std::size_t{1} << 21;

    // Makes the capacity `wanted`, or twice what it was if that is more.
    void Grow(std::size_t wanted);

    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Memory for a std::vector that may grow large, from the same blocks as a
// ByteStore: a vector of millions of elements then costs a few faults of
// large pages instead of thousands of small ones.
template <typename T> struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U> &) {}
    T *allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return reinterpret_cast<T *>(platform::ResizeBlock(nullptr, 0, 0, count * sizeof(T)));
    }
    void deallocate(T *block, std::size_t count) {
        platform::FreeBlock(reinterpret_cast<char *>(block), count * sizeof(T));
    }
    template <typename U> bool operator==(const LargeBlockAllocator<U> &) const { return true; }
    template <typename U> bool operator!=(const LargeBlockAllocator<U> &) const { return false; }
};

} // namespace quentra
