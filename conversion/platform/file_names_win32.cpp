// SPDX-License-Identifier: MIT
// File names on Windows: "\" and ":" delimit. Names are UTF-8 here (see
// wide_names_win32.h), where neither byte is ever part of another
// character.
#include "conversion/platform/file_names.h"

namespace quentra {

SplitFileName SplitNotesFileName(const std::string &path) {
    const std::string::size_type last = path.find_last_of("\\:");
    const std::string::size_type cut = last == std::string::npos ? 0 : last + 1;
    return {path.substr(0, cut), path.substr(cut)};
}

} // namespace quentra
