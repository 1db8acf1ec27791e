// SPDX-License-Identifier: MIT
#include "conversion/file_names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quentra {

SplitFileName SplitNotesFileName(const std::string &path) {
    std::string::size_type cut = 0; // just past the last delimiter
#ifdef _WIN32
    for (std::string::size_type i = 0; i < path.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(path[i]);
        if (IsDBCSLeadByte(byte) && i + 1 < path.size()) {
            ++i; // the trail byte is part of the character, never a delimiter
            continue;
        }
        if (byte == '\\' || byte == ':')
            cut = i + 1;
    }
#else
    std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos)
        cut = slash + 1;
#endif
    return {path.substr(0, cut), path.substr(cut)};
}

std::string DefaultOutputFileName(const std::string &notesFileName) { return notesFileName + ".txt"; }

} // namespace quentra
