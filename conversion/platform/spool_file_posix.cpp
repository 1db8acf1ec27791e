// SPDX-License-Identifier: MIT
// Spool files on POSIX systems: unnamed (O_TMPFILE) where the file system
// has them, else removed as soon as made.
#include "conversion/platform/spool_file.h"

#include <cerrno>
#include <climits>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quentra::platform::spool_files {

namespace {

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

bool Create(const std::string &folder, std::intptr_t &handle, int &error) {
    int fd = -1;
#ifdef O_TMPFILE
    do
        fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    // File systems without unnamed files refuse with one of these.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = errno;
        return false;
    }
#endif
    if (fd < 0)
        fd = CreateAndUnlink(folder);
    if (fd < 0) {
        error = errno;
        return false;
    }
    handle = fd;
    return true;
}

bool WriteAll(std::intptr_t handle, std::uint64_t offset, const char *data, std::size_t size, int &error) {
    while (size > 0) {
        ssize_t n =
            pwrite(Descriptor(handle), data, size < SSIZE_MAX ? size : SSIZE_MAX, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool Read(std::intptr_t handle, std::uint64_t offset, char *data, std::size_t size, std::size_t &done,
          int &error) {
    done = 0;
    while (done < size) {
        ssize_t n = pread(Descriptor(handle), data + done, size - done < SSIZE_MAX ? size - done : SSIZE_MAX,
                          static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Empty(std::intptr_t handle, int &error) {
    if (ftruncate(Descriptor(handle), 0) == 0)
        return true;
    error = errno;
    return false;
}

void Close(std::intptr_t handle) {
    if (handle >= 0)
        close(Descriptor(handle));
}

bool IsFull(int error) {
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC;
}

bool IsSizeLimit(int error) { return error == EFBIG; }

} // namespace quentra::platform::spool_files
