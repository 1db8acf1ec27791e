// SPDX-License-Identifier: MIT
// The platform layer on Linux and other POSIX systems.

#include "conversion/failure_texts.h"
#include "conversion/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quentra::platform {

using namespace failure_texts;

namespace {

const std::intptr_t kClosed = -1;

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

[[noreturn]] void ThrowErrno(const std::string &path) {
    int error = errno;
    throw IoFailure(error, FailureText(error, path));
}

int AsDescriptor(std::intptr_t handle) { return static_cast<int>(handle); }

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

// Nice values stand in for the Windows priority classes: 0 is normal, and
// -10 sits about as far above it as the high class does. Lowering the nice
// value needs a privilege most users lack; the refusal is ignored.
void SetHighPriority() { (void)setpriority(PRIO_PROCESS, 0, -10); }
void SetNormalPriority() { (void)setpriority(PRIO_PROCESS, 0, 0); }

InputFile::InputFile(const std::string &path) : path_(path), handle_(kClosed) {
    int fd;
    do
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowErrno(path_);
    handle_ = fd;
#ifdef POSIX_FADV_SEQUENTIAL
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

InputFile::~InputFile() {
    if (handle_ != kClosed)
        close(AsDescriptor(handle_));
}

std::size_t InputFile::Read(char *buffer, std::size_t size) {
    for (;;) {
        ssize_t got = read(AsDescriptor(handle_), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            ThrowErrno(path_);
    }
}

void InputFile::Close() {
    int fd = AsDescriptor(handle_);
    handle_ = kClosed;
    if (close(fd) != 0 && errno != EINTR)
        ThrowErrno(path_);
}

OutputFile::OutputFile(const std::string &path) : path_(path), handle_(kClosed) {
    int fd;
    do
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowErrno(path_);
    handle_ = fd;
}

OutputFile::~OutputFile() {
    if (handle_ != kClosed)
        close(AsDescriptor(handle_));
}

void OutputFile::Write(const char *data, std::size_t size) {
    while (size > 0) {
        // Large writes are split so that one call never asks for more than
        // the kernel hands over at once.
        std::size_t chunk = size > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : size;
        ssize_t written = write(AsDescriptor(handle_), data, chunk);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(path_);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void OutputFile::Close() {
    int fd = AsDescriptor(handle_);
    handle_ = kClosed;
    if (close(fd) != 0 && errno != EINTR)
        ThrowErrno(path_);
}

bool SameExistingFile(const std::string &a, const std::string &b) {
    struct stat ia, ib;
    return stat(a.c_str(), &ia) == 0 && stat(b.c_str(), &ib) == 0 && ia.st_dev == ib.st_dev &&
           ia.st_ino == ib.st_ino;
}

bool IsFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FullPathName(const std::string &name) {
    // Paths are plain bytes here, so std::filesystem keeps every byte.
    return std::filesystem::absolute(name).lexically_normal().string();
}

std::string CreateTemporaryFile(const std::string &suffix) {
    const char *folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/quentra-XXXXXX" + suffix;
    int fd = mkstemps(&path[0], static_cast<int>(suffix.size()));
    if (fd < 0)
        ThrowErrno(path);
    close(fd);
    return path;
}

} // namespace quentra::platform
