// SPDX-License-Identifier: MIT
// Where a line ends: at its first LF or CR.
#pragma once

namespace quentra {

inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The first LF or CR in [from, to), or `to`.
const char *FindLineEnd(const char *from, const char *to);

} // namespace quentra
