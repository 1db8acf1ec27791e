// SPDX-License-Identifier: MIT
// The portable part of the file names; the split at the path delimiter is
// the platform's (file_names_posix.cpp, file_names_win32.cpp).
#include "conversion/platform/file_names.h"

namespace quentra {

std::string DefaultOutputFileName(const std::string &notesFileName) { return notesFileName + ".txt"; }

} // namespace quentra
