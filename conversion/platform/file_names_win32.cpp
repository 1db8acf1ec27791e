// SPDX-License-Identifier: MIT
// File names on Windows: "\" and ":" delimit. Names are UTF-8 here (see
// wide_names_win32.h), where neither byte is ever part of another
// character.
#include "conversion/platform/failures.h"
#include "conversion/platform/file_names.h"
#include "conversion/platform/wide_names_win32.h"

#include <windows.h>

namespace quentra {

SplitFileName SplitNotesFileName(const std::string &path) {
    const std::string::size_type last = path.find_last_of("\\:");
    const std::string::size_type cut = last == std::string::npos ? 0 : last + 1;
    return {path.substr(0, cut), path.substr(cut)};
}

namespace platform {

bool IsFolder(const std::string &path) {
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ReadableTwice(const std::string &path) {
    // Names of the device namespace ("\\.\pipe\...") are pipes or devices.
    if (path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
        path[2] == '.' && (path[3] == '\\' || path[3] == '/'))
        return false;
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

void MakeFolder(const std::string &path) {
    if (CreateDirectoryW(WidePath(path).c_str(), nullptr))
        return;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && IsFolder(path))
        return;
    // A file of that name is no folder to write into: an invalid name for one.
    const DWORD reported = error == ERROR_ALREADY_EXISTS ? ERROR_INVALID_NAME : error;
    throw IoFailure(static_cast<int>(reported), FailureText(static_cast<int>(reported), path));
}

std::string FullPathName(const std::string &name) {
    std::wstring wide = WidePath(name);
    if (wide.compare(0, 4, L"\\\\?\\") == 0)
        return NarrowFullPath(wide);
    DWORD wideLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (wide.empty() || wideLength == 0)
        return name; // no full form (an empty name): taken as it is
    std::wstring wideFull(wideLength, L'\0');
    wideFull.resize(GetFullPathNameW(wide.c_str(), wideLength, &wideFull[0], nullptr));
    return NarrowPath(wideFull);
}

} // namespace platform

} // namespace quentra
