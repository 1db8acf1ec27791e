// SPDX-License-Identifier: MIT
#include "conversion/formats/above127_scan.h"

#include "conversion/formats/text.h"

#include <cstring>

namespace quentra::formats {

namespace {

std::uint64_t CountBytesAbove127(std::string_view bytes) {
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    std::uint64_t count = 0;
    // Eight bytes at a time: the top bits, one per byte, moved to the
    // bottom and summed by the multiplication into the highest byte.
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        count += (((word & 0x8080808080808080ull) >> 7) * 0x0101010101010101ull) >> 56;
    }
    for (; p < end; ++p)
        count += static_cast<unsigned char>(*p) > 127;
    return count;
}

} // namespace

void Above127Scan::Scan(std::string_view cell) {
    const std::uint64_t above = CountBytesAbove127(cell);
    if (above > 0 && count_ == 0)
        firstCell_.assign(cell.substr(0, 4 * kExampleCharacters));
    count_ += above;
}

} // namespace quentra::formats
