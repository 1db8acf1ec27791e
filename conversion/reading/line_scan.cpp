// SPDX-License-Identifier: MIT
#include "conversion/reading/line_scan.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define QUENTRA_SSE2 1
#endif

namespace quentra {

const char *FindLineEnd(const char *from, const char *to) {
#ifdef QUENTRA_SSE2
    // Sixteen bytes at a time: one compare for LF, one for CR.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; to - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        if (hits != 0)
            return from + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    for (; from != to; ++from)
        if (IsLineEnd(*from))
            return from;
    return to;
}

} // namespace quentra
