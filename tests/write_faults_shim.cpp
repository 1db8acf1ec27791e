// SPDX-License-Identifier: MIT
// Loaded with LD_PRELOAD into a program under test, it makes the writes
// to one file fail part-way and writes down the order of the syncs and
// renames, so that a test can see what the program does when a device
// fails, and whether the bytes were on the disk before their name was.
//
// QUENTRA_FAIL_FILE=DEV:INO   the file whose writes fail
// QUENTRA_FAIL_AFTER=N        once N bytes went to it, the next write fails
//                             with EIO, once; later writes go through (a
//                             device that comes back), as the put-back of
//                             the old bytes needs
// QUENTRA_TRACE=PATH          appends "loaded", "fsync DEV:INO" and
//                             "rename DEV:INO" lines (the file renamed)

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<long long> writtenToFailing{0};
std::atomic<bool> failed{false};

template <typename F> F Next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

void Trace(const char *what, dev_t device, ino_t inode) {
    const char *path = std::getenv("QUENTRA_TRACE");
    if (!path)
        return;
    char line[128];
    int length =
        std::snprintf(line, sizeof line, "%s %llu:%llu\n", what, static_cast<unsigned long long>(device),
                      static_cast<unsigned long long>(inode));
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ssize_t ignored = Next<ssize_t (*)(int, const void *, size_t)>("write")(fd, line, length);
        (void)ignored;
        close(fd);
    }
}

void TraceFile(const char *what, int fd) {
    struct stat info;
    if (fstat(fd, &info) == 0)
        Trace(what, info.st_dev, info.st_ino);
}

void TraceName(const char *what, int folder, const char *name) {
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        Trace(what, info.st_dev, info.st_ino);
}

__attribute__((constructor)) void Loaded() { Trace("loaded", 0, 0); }

// How many of `size` bytes a write to `fd` may write: all, fewer (up to
// the limit), or -1 for the failure.
long long Allowed(int fd, size_t size) {
    const char *file = std::getenv("QUENTRA_FAIL_FILE");
    const char *after = std::getenv("QUENTRA_FAIL_AFTER");
    if (!file || !after || failed.load())
        return static_cast<long long>(size);
    struct stat info;
    char id[64];
    if (fstat(fd, &info) != 0)
        return static_cast<long long>(size);
    std::snprintf(id, sizeof id, "%llu:%llu", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    if (std::strcmp(id, file) != 0)
        return static_cast<long long>(size);
    const long long limit = std::atoll(after);
    const long long done = writtenToFailing.load();
    if (done >= limit) {
        failed = true;
        return -1;
    }
    const long long allowed =
        static_cast<long long>(size) < limit - done ? static_cast<long long>(size) : limit - done;
    writtenToFailing += allowed;
    return allowed;
}

} // namespace

extern "C" {

// Seen by the tests: the shim is in the process.
int quentra_write_faults_shim = 1;

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset) {
    long long allowed = Allowed(fd, size);
    if (allowed < 0) {
        errno = EIO;
        return -1;
    }
    return Next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite")(
        fd, data, static_cast<size_t>(allowed), offset);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off_t offset) {
    return pwrite(fd, data, size, offset);
}

ssize_t write(int fd, const void *data, size_t size) {
    long long allowed = Allowed(fd, size);
    if (allowed < 0) {
        errno = EIO;
        return -1;
    }
    return Next<ssize_t (*)(int, const void *, size_t)>("write")(fd, data, static_cast<size_t>(allowed));
}

int fsync(int fd) {
    TraceFile("fsync", fd);
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    TraceFile("fsync", fd);
    return Next<int (*)(int)>("fdatasync")(fd);
}

int rename(const char *from, const char *to) {
    TraceName("rename", AT_FDCWD, from);
    return Next<int (*)(const char *, const char *)>("rename")(from, to);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
    TraceName("rename", fromFolder, from);
    return Next<int (*)(int, const char *, int, const char *)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) {
    TraceName("rename", fromFolder, from);
    return Next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(fromFolder, from,
                                                                                      toFolder, to, flags);
}

} // extern "C"
