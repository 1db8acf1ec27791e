// SPDX-License-Identifier: MIT
// Input files on POSIX systems.

#include "conversion/platform/failures.h"
#include "conversion/platform/input_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quentra::platform {

namespace {

const std::intptr_t kClosed = -1;

[[noreturn]] void ThrowErrno(const std::string &path) {
    int error = errno;
    throw IoFailure(error, FailureText(error, path));
}

int AsDescriptor(std::intptr_t handle) { return static_cast<int>(handle); }

} // namespace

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

} // namespace quentra::platform
