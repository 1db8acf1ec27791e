// A growable run of bytes in one piece of memory. The row store keeps every
// output row in one of these, so a run makes no heap string per row, and the
// bytes can go to the output file exactly as they lie.
//
// Behind the stored bytes lies spare room where a caller may stage bytes
// before it commits them: the line reader gathers a line too long for its
// buffer there, so that the line exists only once, where its row will be.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quentra {

class ByteStore {
  public:
    ByteStore() = default;
    ~ByteStore();
    ByteStore(const ByteStore &) = delete;
    ByteStore &operator=(const ByteStore &) = delete;

    void Append(std::string_view bytes) {
        if (bytes.size() > capacity_ - size_)
            Grow(bytes.size(), 0);
        if (!bytes.empty()) {
            std::memcpy(data_ + size_, bytes.data(), bytes.size());
            size_ += bytes.size();
        }
    }
    void Clear() { size_ = 0; }

    // The spare room behind the stored bytes, made large enough for
    // `staged + more` bytes; the first `staged` bytes already staged there
    // are kept. The pointer is valid until the store grows again.
    char *Spare(std::size_t staged, std::size_t more) {
        if (more > capacity_ - size_ - staged)
            Grow(staged + more, staged);
        return data_ + size_;
    }
    // Adds `count` staged bytes to the stored ones.
    void Commit(std::size_t count) { size_ += count; }

    std::size_t Size() const { return size_; }
    // Where the stored bytes end and the spare room begins.
    const char *End() const { return data_ + size_; }
    std::string_view View() const { return {data_, size_}; }

  private:
    // Makes room for `more` bytes behind the stored ones, keeping the
    // stored bytes and `staged` bytes behind them.
    void Grow(std::size_t more, std::size_t staged);

    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace quentra
