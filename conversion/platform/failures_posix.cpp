// SPDX-License-Identifier: MIT
// The failure table on POSIX systems.

#include "conversion/platform/failures.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>

namespace quentra::platform {

using namespace failure_texts;

namespace {

// Does the folder that would hold `path` exist? Tells "no such file" from
// "no such folder on the path", which POSIX reports with the one ENOENT.
bool ParentFolderExists(const std::string &path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true; // the current folder
    std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string FailureText(int errorNumber, const std::string &path) {
    switch (errorNumber) {
    case ENOENT:
        return ParentFolderExists(path) ? kFileNotFound : kInvalidFileName;
    case ENOTDIR:
    case ENAMETOOLONG:
        return kInvalidFileName;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
        return kAccessDenied;
    default:
        return OtherFailure(errorNumber);
    }
}

} // namespace quentra::platform
