// SPDX-License-Identifier: MIT
// File names on Windows: "\" and ":" delimit, in the system code page,
// where either byte may also be the second byte of a double-byte character.
#include "conversion/file_names.h"

#include <windows.h>

namespace quentra {

SplitFileName SplitNotesFileName(const std::string &path) {
    std::string::size_type cut = 0; // just past the last delimiter
    for (std::string::size_type i = 0; i < path.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(path[i]);
        if (IsDBCSLeadByte(byte) && i + 1 < path.size()) {
            ++i; // the trail byte is part of the character, never a delimiter
            continue;
        }
        if (byte == '\\' || byte == ':')
            cut = i + 1;
    }
    return {path.substr(0, cut), path.substr(cut)};
}

} // namespace quentra
