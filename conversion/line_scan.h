// One pass over the bytes of a line: where it ends, and where a few bytes
// first occur before that end. The parser's markers each have a byte that
// it searches for; finding their first places while the line end is looked
// for spares it a search of its own per marker.
#pragma once

#include <cstddef>
#include <string_view>

namespace quentra {

// The first places of kCount chosen bytes in a line, npos for a byte that
// does not occur.
struct FirstPlaces {
    static constexpr std::size_t kCount = 3;
    std::size_t of[kCount];
};

// The first LF or CR in [from, to), or `to`.
const char *FindLineEnd(const char *from, const char *to);

// The first LF or CR in [from, to), or `to`; and in `places`, for every byte
// of `bytes`, its first place before that end, counted from `from`.
const char *FindLineEnd(const char *from, const char *to, const char (&bytes)[FirstPlaces::kCount],
                        FirstPlaces &places);

// The first places of `bytes` in `line`, which holds no line end.
inline FirstPlaces FindFirstPlaces(std::string_view line, const char (&bytes)[FirstPlaces::kCount]) {
    FirstPlaces places;
    FindLineEnd(line.data(), line.data() + line.size(), bytes, places);
    return places;
}

} // namespace quentra
