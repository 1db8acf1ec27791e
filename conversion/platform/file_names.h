// SPDX-License-Identifier: MIT
// File names: a notes file's path split into its folder and its file
// name, the output proposed for it, and the system's own questions about a
// name (file_names_posix.cpp, file_names_win32.cpp).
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

namespace platform {

// True when `path` names an existing folder.
bool IsFolder(const std::string &path);

// False when `path` names a pipe, a socket or a device, whose bytes are
// gone once read; true for anything else, a missing file too.
bool ReadableTwice(const std::string &path);

// Makes the folder `path`, whose parent folder must exist; nothing when it
// is a folder already. Throws IoFailure (the failure table's text).
void MakeFolder(const std::string &path);

// The full path of a file named on a command line, as a file dialog names
// it: from the root (or the drive), with "." and ".." taken away by name;
// links are left as they are. The file need not exist.
std::string FullPathName(const std::string &name);

} // namespace platform

} // namespace quentra
