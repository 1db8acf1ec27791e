// SPDX-License-Identifier: MIT
// File identities on POSIX systems: device and inode.

#include "conversion/platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quentra::platform {

namespace {

std::optional<FileIdentity> IdentityOfStat(int outcome, const struct stat &info) {
    if (outcome != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string &path) {
    struct stat info;
    const int outcome = stat(path.c_str(), &info);
    return IdentityOfStat(outcome, info);
}

std::optional<FileIdentity> IdentityOf(StandardStream stream) {
    struct stat info;
    const int outcome = fstat(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO, &info);
    return IdentityOfStat(outcome, info);
}

bool IsStandardOutput(const std::string &path) {
    // Any kind of file: a pipe or a terminal is standard output's as much
    // as a regular file is.
    struct stat named, output;
    return stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
           named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

bool SameExistingFile(const std::string &a, const std::string &b) {
    struct stat ia, ib;
    return stat(a.c_str(), &ia) == 0 && stat(b.c_str(), &ib) == 0 && ia.st_dev == ib.st_dev &&
           ia.st_ino == ib.st_ino;
}

} // namespace quentra::platform
