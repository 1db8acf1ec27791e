// SPDX-License-Identifier: MIT
// What the platform layer's replacing output on Windows takes from its
// temporary files (temporary_files_win32.cpp). Only the platform
// layer's Windows sources include it.
#pragma once

#include <string>

#include <windows.h>

namespace quentra::platform {

// A fresh name in `folder`, created exclusively: the process number, the
// clock and a counter.
HANDLE CreateTemporary(const std::string &folder, const std::string &suffix, DWORD access, DWORD share,
                       std::string &path);

} // namespace quentra::platform
