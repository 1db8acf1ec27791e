// A growable run of bytes in one piece of memory. The row store keeps every
// output row in one of these, so a run makes no heap string per row, and the
// bytes can go to the output file exactly as they lie.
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
            Grow(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(data_ + size_, bytes.data(), bytes.size());
            size_ += bytes.size();
        }
    }
    void Clear() { size_ = 0; }

    std::size_t Size() const { return size_; }
    const char *Data() const { return data_; }
    std::string_view View() const { return {data_, size_}; }
    std::string_view View(std::size_t begin, std::size_t end) const {
        return {data_ + begin, end - begin};
    }

  private:
    void Grow(std::size_t more);

    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace quentra
