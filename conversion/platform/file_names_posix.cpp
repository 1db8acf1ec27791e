// SPDX-License-Identifier: MIT
// File names on POSIX systems: "/" is the only path delimiter.
#include "conversion/platform/file_names.h"

namespace quentra {

SplitFileName SplitNotesFileName(const std::string &path) {
    std::string::size_type cut = 0; // just past the last delimiter
    std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos)
        cut = slash + 1;
    return {path.substr(0, cut), path.substr(cut)};
}

} // namespace quentra
