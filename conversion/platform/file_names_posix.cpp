// SPDX-License-Identifier: MIT
// File names on POSIX systems: "/" is the only path delimiter.
#include "conversion/platform/file_names.h"

#include "conversion/platform/failures.h"

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

namespace quentra {

SplitFileName SplitNotesFileName(const std::string &path) {
    std::string::size_type cut = 0; // just past the last delimiter
    std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos)
        cut = slash + 1;
    return {path.substr(0, cut), path.substr(cut)};
}

namespace platform {

bool IsFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadableTwice(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return true;
    return !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISSOCK(info.st_mode);
}

void MakeFolder(const std::string &path) {
    if (mkdir(path.c_str(), 0777) == 0)
        return;
    const int error = errno;
    if (error == EEXIST && IsFolder(path))
        return;
    // A file of that name is no folder to write into.
    const int reported = error == EEXIST ? ENOTDIR : error;
    throw IoFailure(reported, FailureText(reported, path));
}

std::string FullPathName(const std::string &name) {
    // Paths are plain bytes here, so std::filesystem keeps every byte.
    return std::filesystem::absolute(name).lexically_normal().string();
}

} // namespace platform

} // namespace quentra
