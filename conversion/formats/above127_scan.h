// SPDX-License-Identifier: MIT
// Counts the bytes above 127 of a table's cells as they go by, and keeps
// the start of the first cell that holds one: the notice that the default
// code page decoded something of its own, and its example, come from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quentra::formats {

class Above127Scan {
  public:
    void Scan(std::string_view cell);
    std::uint64_t Count() const { return count_; }
    // The first cell's first bytes, enough for ExampleText in any code page.
    const std::string &FirstCell() const { return firstCell_; }

  private:
    std::uint64_t count_ = 0;
    std::string firstCell_;
};

} // namespace quentra::formats
