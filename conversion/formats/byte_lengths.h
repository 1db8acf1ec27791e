// SPDX-License-Identifier: MIT
// A length written ahead of the bytes it counts, as the row store keeps
// its key texts and the table formats' spool its cells: 7 bits a byte, low
// bits first, the top bit set on every byte but the last, so that short
// texts cost one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quentra {

// The most bytes a length takes.
constexpr std::size_t kMaxLengthBytes = 10;

inline void AppendLength(std::string &out, std::uint64_t length) {
    while (length >= 0x80) {
        out += static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    out += static_cast<char>(length);
}

// Reads the length at `at`, at most up to `end`, and moves `at` past it.
// False when the bytes end before the length does.
inline bool ReadLength(const char *&at, const char *end, std::uint64_t &length) {
    length = 0;
    for (unsigned shift = 0; at < end; shift += 7) {
        const unsigned char byte = static_cast<unsigned char>(*at++);
        length |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return true;
    }
    return false;
}

} // namespace quentra
