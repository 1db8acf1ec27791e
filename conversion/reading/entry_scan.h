// SPDX-License-Identifier: MIT
// The parser's pass over the bytes of a line: where it ends, and where a
// few bytes first occur before that end. The parser's markers each have a
// byte that it searches for; finding their first places while the line end
// is looked for spares it a search of its own per marker, which measured
// about a fifth of the parsing time of a large file.
#pragma once

#include "conversion/reading/line_scan.h"

#include <cstddef>
#include <string_view>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace quentra {

// The first places of kCount chosen bytes in a line, npos for a byte that
// does not occur.
struct FirstPlaces {
    static constexpr std::size_t kCount = 3;
    std::size_t of[kCount];
};

// The first LF or CR in [from, to), or `to`; and in `places`, for every byte
// of `bytes`, its first place before that end, counted from `from`. Inline,
// so that bytes known to the compiler become constants of the scan.
inline const char *ScanLine(const char *from, const char *to, const char (&bytes)[FirstPlaces::kCount],
                            FirstPlaces &places) {
    static_assert(FirstPlaces::kCount == 3, "one compare per chosen byte");
    for (std::size_t &place : places.of)
        place = std::string_view::npos;
    unsigned missing = (1u << FirstPlaces::kCount) - 1; // a bit per byte not met yet
    const char *const start = from;
#if defined(__SSE2__) && defined(__GNUC__)
    // Sixteen bytes at a time: a mask of the line ends and one of all the
    // chosen bytes; only a block with a chosen byte before the end, while
    // one is missing, is looked at byte by byte.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i chosen[FirstPlaces::kCount] = {_mm_set1_epi8(bytes[0]), _mm_set1_epi8(bytes[1]),
                                                 _mm_set1_epi8(bytes[2])};
    for (; to - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const unsigned ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
        const unsigned before = ends != 0 ? (ends & (0u - ends)) - 1 : 0xFFFFu;
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, chosen[0]), _mm_cmpeq_epi8(block, chosen[1])),
                         _mm_cmpeq_epi8(block, chosen[2]));
        if (missing != 0 && (static_cast<unsigned>(_mm_movemask_epi8(any)) & before) != 0) {
            for (std::size_t k = 0; k < FirstPlaces::kCount; ++k) {
                const unsigned hits =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, chosen[k]))) & before;
                if ((missing & (1u << k)) != 0 && hits != 0) {
                    places.of[k] =
                        static_cast<std::size_t>(from - start) + static_cast<unsigned>(__builtin_ctz(hits));
                    missing &= ~(1u << k);
                }
            }
        }
        if (ends != 0)
            return from + __builtin_ctz(ends);
    }
#endif
    for (; from != to && !IsLineEnd(*from); ++from) {
        for (std::size_t k = 0; k < FirstPlaces::kCount; ++k) {
            if (*from == bytes[k] && (missing & (1u << k)) != 0) {
                places.of[k] = static_cast<std::size_t>(from - start);
                missing &= ~(1u << k);
            }
        }
    }
    return from;
}

// The first places of `bytes` in `line`, which holds no line end.
inline FirstPlaces FindFirstPlaces(std::string_view line, const char (&bytes)[FirstPlaces::kCount]) {
    FirstPlaces places;
    ScanLine(line.data(), line.data() + line.size(), bytes, places);
    return places;
}

} // namespace quentra
