// SPDX-License-Identifier: MIT
#include "conversion/reading/text_search.h"

#include <algorithm>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace quentra {

namespace {
constexpr std::size_t npos = std::string_view::npos;
} // namespace

// The first blank in `text`, or npos. The words it ends (record numbers,
// field names) are short and mostly followed by the rest of the line:
// sixteen bytes are looked at at once while the text holds that many, and
// no library call is made for a few bytes.
std::size_t FindBlank(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + i));
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, blank)));
        if (hits != 0)
            return i + static_cast<unsigned>(__builtin_ctz(hits));
    }
#endif
    for (; i < text.size(); ++i)
        if (text[i] == ' ')
            return i;
    return npos;
}

// The first `marker` in `text` whose anchor lies at `anchorFrom` or later,
// or npos: the search proper, for when the first place tried is no match.
std::size_t FindFrom(std::string_view text, const Marker &marker, std::size_t anchorFrom) {
    const std::size_t size = marker.text.size();
    if (size == 0)
        return 0;
    if (size > text.size())
        return npos;
    const std::size_t anchor = marker.anchor;
    const char anchorByte = marker.text[anchor];
    const std::size_t last = text.size() - size + anchor; // last place the anchor may be
    for (std::size_t at = std::max(anchorFrom, anchor); at <= last; ++at) {
        if (text[at] != anchorByte) {
            const char *hit = FindByte(text.data() + at, text.data() + last + 1, anchorByte);
            if (!hit)
                break;
            at = static_cast<std::size_t>(hit - text.data());
        }
        if (std::memcmp(text.data() + at - anchor, marker.text.data(), size) == 0)
            return at - anchor;
    }
    return npos;
}

std::string_view TextBefore(std::string_view text, const Marker &marker) {
    std::size_t at = Find(text, marker);
    return at == npos ? std::string_view() : text.substr(0, at);
}
std::string_view TextBefore(std::string_view text, char c) {
    std::size_t at = FindByte(text, c);
    return at == npos ? std::string_view() : text.substr(0, at);
}

// Removes every leading byte up to code 32: blanks, TABs, other controls.
std::string_view Trimmed(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
        ++i;
    return text.substr(i);
}

} // namespace quentra
