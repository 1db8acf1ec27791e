// SPDX-License-Identifier: MIT
// Splitting a notes file's path into its folder and its file name.
#pragma once

#include <string>

namespace quentra {

struct SplitFileName {
    std::string folder; // up to and including the last path delimiter; may be empty
    std::string name;   // the rest: the file name with its extension
};

// Cuts `path` at its last path delimiter: "/" on POSIX; "\" or ":" on
// Windows, where names are UTF-8.
SplitFileName SplitNotesFileName(const std::string &path);

// The output file proposed for a notes file: its whole path with ".txt"
// appended; nothing is taken away.
std::string DefaultOutputFileName(const std::string &notesFileName);

} // namespace quentra
