// SPDX-License-Identifier: MIT
// The platform layer on Linux and other POSIX systems.

#include "conversion/failure_texts.h"
#include "conversion/platform.h"

#include <cerrno>
#include <cstdio>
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

std::string TemporaryFolder() {
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

StandardErrorHeld::StandardErrorHeld() {
    std::fflush(stderr);
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0)
        dup2(nowhere, 2);
    if (nowhere >= 0)
        close(nowhere);
}

StandardErrorHeld::~StandardErrorHeld() {
    int error = errno; // the caller's to report
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, 2);
        close(saved_);
    }
    errno = error;
}

} // namespace quentra::platform

// Outputs replaced only when whole, and the clean-up of their temporary
// files after a signal.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>

namespace quentra::platform {

namespace {

// The temporary files this process has open, for the signal handler. A
// slot holds the folder's descriptor and the file's name and identity, so
// that the handler needs nothing but unlinkat and fstatat, and removes a
// file only while it is still the very one created here.
struct TemporarySlot {
    std::atomic<int> state{0}; // kFree, kFilling or kArmed
    int folder = -1;
    char name[64] = {};
    dev_t device = 0;
    ino_t inode = 0;
};
constexpr int kFree = 0;
constexpr int kFilling = 1;
constexpr int kArmed = 2;
constexpr int kSlots = 64;
TemporarySlot temporarySlots[kSlots];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];

// Removes `name` in `folder` if it is still the file with that identity.
// Async-signal-safe.
void RemoveIfSame(int folder, const char *name, dev_t device, ino_t inode) {
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device &&
        info.st_ino == inode)
        (void)unlinkat(folder, name, 0);
}

void RemoveTemporaryFilesOnSignal(int signalNumber) {
    int savedErrno = errno;
    for (TemporarySlot &slot : temporarySlots)
        if (slot.state.load(std::memory_order_acquire) == kArmed)
            RemoveIfSame(slot.folder, slot.name, slot.device, slot.inode);
    // The signal then does what it would have done without us: the
    // previous disposition is restored and the signal raised again, to be
    // delivered once this handler returns.
    for (int i = 0; i < 3; ++i) {
        if (kCleanedSignals[i] == signalNumber)
            sigaction(signalNumber, &previousActions[i], nullptr);
    }
    raise(signalNumber);
    errno = savedErrno;
}

// Puts the handler in place for each signal whose handler is not ours:
// checked at every new temporary file, as the program may have set its own
// handler meanwhile, which ours then hands the signal on to.
void InstallSignalHandler() {
    for (int i = 0; i < 3; ++i) {
        struct sigaction current;
        if (sigaction(kCleanedSignals[i], nullptr, &current) != 0)
            continue;
        // An ignored signal (nohup's SIGHUP) ends nothing: it stays ignored.
        if (current.sa_handler == SIG_IGN ||
            (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == RemoveTemporaryFilesOnSignal))
            continue;
        struct sigaction action = {};
        action.sa_handler = RemoveTemporaryFilesOnSignal;
        sigemptyset(&action.sa_mask);
        for (int s : kCleanedSignals)
            sigaddset(&action.sa_mask, s);
        previousActions[i] = current;
        sigaction(kCleanedSignals[i], &action, nullptr);
    }
}

// Blocks the cleaned signals in this thread while a temporary file comes
// into being and is registered, so that no signal falls between the two.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : kCleanedSignals)
            sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

  private:
    sigset_t previous_;
};

// A temporary file created in `folder` (a descriptor) and registered for
// the clean-up. The name is fresh: the process number, the clock and a
// counter, created exclusively and tried again while taken.
struct TemporaryName {
    int slot = -1;
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
};

int CreateTemporary(int folder, const std::string &suffix, mode_t mode, TemporaryName &created) {
    static std::atomic<unsigned> counter{0};
    InstallSignalHandler();
    SignalsHeld held;
    for (int attempt = 0;; ++attempt) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                                 static_cast<unsigned long long>(now.tv_sec) ^
                                 (static_cast<unsigned long long>(counter.fetch_add(1)) << 40);
        char name[64];
        std::snprintf(name, sizeof name, ".quentra-%ld-%012llx%s", static_cast<long>(getpid()),
                      mix & 0xFFFFFFFFFFFFull, suffix.c_str());
        int fd;
        do
            fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            return -1;
        }
        struct stat info;
        if (fstat(fd, &info) != 0) {
            int error = errno;
            (void)unlinkat(folder, name, 0);
            close(fd);
            errno = error;
            return -1;
        }
        created.name = name;
        created.device = info.st_dev;
        created.inode = info.st_ino;
        for (int i = 0; i < kSlots; ++i) {
            int expected = kFree;
            if (temporarySlots[i].state.compare_exchange_strong(expected, kFilling)) {
                TemporarySlot &slot = temporarySlots[i];
                slot.folder = folder;
                std::snprintf(slot.name, sizeof slot.name, "%s", name);
                slot.device = info.st_dev;
                slot.inode = info.st_ino;
                slot.state.store(kArmed, std::memory_order_release);
                created.slot = i;
                break;
            }
        }
        return fd;
    }
}

// Takes a file out of the clean-up (once moved into place or removed).
void Unregister(TemporaryName &created) {
    if (created.slot >= 0)
        temporarySlots[created.slot].state.store(kFree, std::memory_order_release);
    created.slot = -1;
}

// Takes away a temporary file that was not moved into place.
void RemoveTemporary(int folder, TemporaryName &created) {
    if (created.name.empty())
        return;
    RemoveIfSame(folder, created.name.c_str(), created.device, created.inode);
    Unregister(created);
    created.name.clear();
}

// `path` with every symbolic link at its end followed: the file that
// writing to `path` would change. Links inside the folders are left to
// the system.
std::string FollowLinks(const std::string &path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        ssize_t length;
        for (;;) {
            length = readlink(current.c_str(), &target[0], target.size());
            if (length < 0)
                return current; // gone meanwhile: opened as it is
            if (static_cast<std::size_t>(length) < target.size())
                break;
            target.resize(target.size() * 2);
        }
        target.resize(static_cast<std::size_t>(length));
        std::string::size_type slash = current.find_last_of('/');
        if (target.empty() || target[0] != '/')
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
        current = target;
    }
    errno = ELOOP;
    return current;
}

void SplitPath(const std::string &path, std::string &folder, std::string &name) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

int OpenFolder(const std::string &folder) {
    int fd;
    do
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::string OutputFolder(const std::string &path) {
    std::string folder, name;
    SplitPath(FollowLinks(path), folder, name);
    return folder;
}

struct ReplacingOutputFile::State {
    std::string path;   // as the user gave it, for the failure texts
    std::string target; // the file replaced: its name in `folder`
    int folder = -1;
    int fd = -1;
    bool direct = false;    // no plain file: written in place
    bool replacing = false; // an existing file is replaced
    TemporaryName temporary;

    [[noreturn]] void Fail() {
        int error = errno;
        throw IoFailure(error, FailureText(error, path));
    }
    // Closes what is open and takes an uncommitted temporary file away.
    void Discard() {
        if (fd >= 0)
            close(fd);
        if (folder >= 0) {
            RemoveTemporary(folder, temporary);
            close(folder);
        }
        fd = folder = -1;
    }
};

ReplacingOutputFile::ReplacingOutputFile(const std::string &path) : state_(new State) {
    State &s = *state_;
    s.path = path;
    try {
        std::string resolved = FollowLinks(path);
        struct stat existing;
        bool exists = stat(resolved.c_str(), &existing) == 0;
        if (!exists && errno != ENOENT)
            s.Fail();
        if (exists && S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            s.Fail();
        }
        if (exists && !S_ISREG(existing.st_mode)) {
            // A device or a pipe cannot be replaced, only written.
            s.direct = true;
            do
                s.fd = open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            while (s.fd < 0 && errno == EINTR);
            if (s.fd < 0)
                s.Fail();
            return;
        }
        // A file its owner protects from writing stays protected, as it
        // would for a write in place.
        if (exists && faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0)
            s.Fail();
        std::string folder;
        SplitPath(resolved, folder, s.target);
        s.folder = OpenFolder(folder);
        if (s.folder < 0)
            s.Fail();
        s.replacing = exists;
        s.fd = CreateTemporary(s.folder, ".tmp", 0666, s.temporary);
        if (s.fd < 0)
            s.Fail();
        if (exists) {
            // The owner and permissions of the file replaced; a change of
            // owner needs a privilege and is skipped without it, the group
            // is kept where the owner may set it.
            if (fchown(s.fd, existing.st_uid, existing.st_gid) != 0)
                static_cast<void>(!fchown(s.fd, static_cast<uid_t>(-1), existing.st_gid)); // best effort
            if (fchmod(s.fd, existing.st_mode & 07777) != 0)
                s.Fail();
        }
    } catch (...) {
        s.Discard();
        delete state_;
        throw;
    }
}

ReplacingOutputFile::~ReplacingOutputFile() {
    state_->Discard();
    delete state_;
}

void ReplacingOutputFile::Write(const char *data, std::size_t size) {
    State &s = *state_;
    while (size > 0) {
        std::size_t chunk = size > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : size;
        ssize_t written = write(s.fd, data, chunk);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            s.Fail();
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void ReplacingOutputFile::Commit() {
    State &s = *state_;
    // The old output is given up only for data on the disk: a crash right
    // after the move must not leave an empty file in its place.
    if (s.replacing && fsync(s.fd) != 0)
        s.Fail();
    int fd = s.fd;
    s.fd = -1;
    if (close(fd) != 0 && errno != EINTR)
        s.Fail();
    if (s.direct)
        return;
    if (renameat(s.folder, s.temporary.name.c_str(), s.folder, s.target.c_str()) != 0)
        s.Fail();
    Unregister(s.temporary);
    s.temporary.name.clear();
    close(s.folder);
    s.folder = -1;
}

struct NamedTemporaryFile::State {
    int folder = -1;
    std::string folderName;
    std::string path;
    TemporaryName temporary;
};

NamedTemporaryFile::NamedTemporaryFile(const std::string &folder, const std::string &suffix,
                                       const std::string &shownPath)
    : state_(new State) {
    State &s = *state_;
    s.folder = OpenFolder(folder);
    int fd = s.folder < 0 ? -1 : CreateTemporary(s.folder, suffix, 0600, s.temporary);
    if (fd < 0) {
        int error = errno;
        if (s.folder >= 0)
            close(s.folder);
        delete state_;
        throw IoFailure(error, FailureText(error, shownPath));
    }
    close(fd);
    s.folderName = folder;
    s.path = (folder == "/" ? std::string() : folder) + "/" + s.temporary.name;
}

NamedTemporaryFile::~NamedTemporaryFile() {
    RemoveTemporary(state_->folder, state_->temporary);
    close(state_->folder);
    delete state_;
}

const std::string &NamedTemporaryFile::Path() const { return state_->path; }
const std::string &NamedTemporaryFile::Folder() const { return state_->folderName; }

} // namespace quentra::platform
