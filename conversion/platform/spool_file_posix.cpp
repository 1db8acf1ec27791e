// SPDX-License-Identifier: MIT
#include "conversion/platform/spool_file.h"

#include "conversion/platform/failures.h"
#include "conversion/platform/temporary_files.h"

#include <cerrno>
#include <climits>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quentra::platform {

namespace {

[[noreturn]] void ThrowErrno(int error, const std::string &path) {
    throw IoFailure(error, FailureText(error, path));
}

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// A file under a fresh name in `folder`, removed at once: for systems or
// file systems without unnamed files.
int CreateAndUnlink(const std::string &folder) {
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed() ^ getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "/.quentra-spool-" + std::to_string(random());
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            unlink(path.c_str());
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

SpoolFile::SpoolFile() : handle_(-1), folder_(TemporaryFolder()) {
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // File systems without unnamed files refuse with one of these.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        ThrowErrno(errno, folder_);
#endif
    if (fd < 0)
        fd = CreateAndUnlink(folder_);
    if (fd < 0)
        ThrowErrno(errno, folder_);
    handle_ = fd;
}

SpoolFile::~SpoolFile() { close(Descriptor(handle_)); }

void SpoolFile::WriteAt(std::uint64_t offset, const char *data, std::size_t size) {
    while (size > 0) {
        ssize_t n = pwrite(Descriptor(handle_), data, size < SSIZE_MAX ? size : SSIZE_MAX,
                           static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, folder_);
        }
        if (n == 0)
            ThrowErrno(ENOSPC, folder_);
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

std::size_t SpoolFile::ReadAt(std::uint64_t offset, char *data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pread(Descriptor(handle_), data + done, size - done < SSIZE_MAX ? size - done : SSIZE_MAX,
                          static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, folder_);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void SpoolFile::Clear() {
    if (ftruncate(Descriptor(handle_), 0) != 0)
        ThrowErrno(errno, folder_);
}

} // namespace quentra::platform
