#include "conversion/line_scan.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define QUENTRA_SSE2 1
#endif

namespace quentra {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Notes the byte at `at` in `places` if it is one of `bytes` met for the
// first time; `missing` has a bit set for every byte not met yet.
inline void Note(const char *from, std::size_t at, const char (&bytes)[FirstPlaces::kCount],
                 FirstPlaces &places, unsigned &missing) {
    for (std::size_t k = 0; k < FirstPlaces::kCount; ++k) {
        if (from[at] == bytes[k] && (missing & (1u << k)) != 0) {
            places.of[k] = at;
            missing &= ~(1u << k);
        }
    }
}

} // namespace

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

const char *FindLineEnd(const char *from, const char *to, const char (&bytes)[FirstPlaces::kCount],
                        FirstPlaces &places) {
    for (std::size_t &place : places.of)
        place = npos;
    unsigned missing = (1u << FirstPlaces::kCount) - 1;
    const char *const start = from;
#ifdef QUENTRA_SSE2
    // Sixteen bytes at a time: a mask of the line ends, and while a byte is
    // missing, a mask of the chosen bytes, of which those before the end
    // are noted one by one (a line holds few of them).
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i b0 = _mm_set1_epi8(bytes[0]);
    const __m128i b1 = _mm_set1_epi8(bytes[1]);
    const __m128i b2 = _mm_set1_epi8(bytes[2]);
    static_assert(FirstPlaces::kCount == 3, "one compare per chosen byte");
    for (; to - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const unsigned ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
        if (missing != 0) {
            unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, b0), _mm_cmpeq_epi8(block, b1)),
                             _mm_cmpeq_epi8(block, b2))));
            if (ends != 0)
                hits &= (ends & -ends) - 1; // only those before the end
            for (; hits != 0; hits &= hits - 1)
                Note(start, static_cast<std::size_t>(from - start) + __builtin_ctz(hits), bytes, places,
                     missing);
        }
        if (ends != 0)
            return from + __builtin_ctz(ends);
    }
#endif
    for (; from != to && !IsLineEnd(*from); ++from)
        if (missing != 0)
            Note(start, static_cast<std::size_t>(from - start), bytes, places, missing);
    return from;
}

} // namespace quentra
