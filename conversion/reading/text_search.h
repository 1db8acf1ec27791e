// SPDX-License-Identifier: MIT
// The searches the entry-line parser makes in a line: for a byte, a blank
// and a marker, the text before them, and the text after leading blanks. The hot ones are inline, as they
// run several times per line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quentra {

// The first `c` in [from, to), or null.
inline const char *FindByte(const char *from, const char *to, char c) {
    if (from == to)
        return nullptr; // an empty view may have no data at all
    return static_cast<const char *>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}

// The first `c` in `text`, or npos.
inline std::size_t FindByte(std::string_view text, char c) {
    const char *hit = FindByte(text.data(), text.data() + text.size(), c);
    return hit ? static_cast<std::size_t>(hit - text.data()) : std::string_view::npos;
}

// The first blank in `text`, or npos. The words it ends (record numbers,
// field names) are short and mostly followed by the rest of the line:
// sixteen bytes are looked at at once while the text holds that many, and
// no library call is made for a few bytes.
std::size_t FindBlank(std::string_view text);

// A marker that lines are searched for, with the place of its first byte
// that is not a blank: the search scans for that byte, since blanks are
// common in notes and would stop the scan at every word. The place is
// worked out once per marker, not once per search.
struct Marker {
    std::string_view text;
    std::size_t anchor = 0;

    constexpr explicit Marker(std::string_view marker) : text(marker) {
        while (anchor + 1 < text.size() && text[anchor] == ' ')
            ++anchor;
    }
    // A marker whose anchor was worked out before.
    constexpr Marker(std::string_view marker, std::size_t knownAnchor) : text(marker), anchor(knownAnchor) {}
};

// The first `marker` in `text` whose anchor lies at `anchorFrom` or later,
// or npos: the search proper, for when the first place tried is no match.
std::size_t FindFrom(std::string_view text, const Marker &marker, std::size_t anchorFrom);

// The first `marker` in `text`, or npos. No anchor byte of the marker lies
// before `anchorFrom`: a caller that knows where that byte first occurs
// lets the search start there (npos: the byte, so the marker, is absent).
// Inline, since it runs several times per line, and most searches end at
// that first place: a marker known to the compiler is then compared in a
// few instructions.
inline std::size_t Find(std::string_view text, const Marker &marker, std::size_t anchorFrom = 0) {
    if (anchorFrom == std::string_view::npos)
        return std::string_view::npos;
    const std::size_t size = marker.text.size();
    if (anchorFrom >= marker.anchor && size > 0 && size <= text.size() &&
        anchorFrom - marker.anchor <= text.size() - size) {
        const std::size_t start = anchorFrom - marker.anchor;
        if (std::memcmp(text.data() + start, marker.text.data(), size) == 0)
            return start;
        ++anchorFrom; // that place is no match: the search goes on after it
    }
    return FindFrom(text, marker, anchorFrom);
}

// The text before the first `marker`, or before the first `c`: empty when
// it does not occur.
std::string_view TextBefore(std::string_view text, const Marker &marker);
std::string_view TextBefore(std::string_view text, char c);

// Removes every leading byte up to code 32: blanks, TABs, other controls.
std::string_view Trimmed(std::string_view text);

} // namespace quentra
