// SPDX-License-Identifier: MIT
// Temporary files on POSIX systems: a library's files under a name
// (NamedTemporaryFile, ScratchFile), the staging files of the replacing
// output, and the clean-up of the named ones after a signal.

#include "conversion/platform/temporary_files_posix.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/temporary_files.h"
#include "conversion/platform/write_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quentra::platform {

namespace {

// The temporary files this process has under a name, for the signal
// handler. A slot holds the folder's descriptor and the file's name and
// identity, so that the handler needs nothing but unlinkat and fstatat, and
// removes a file only while it is still the very one created here. Files
// without a name (O_TMPFILE) need no slot: the system takes them away with
// the process, whatever ends it.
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

// The signals that end a process (SIGQUIT, SIGSEGV and the other faults
// with a core dump) take the named temporary files with them.
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT};
constexpr int kCleanedCount = sizeof kCleanedSignals / sizeof kCleanedSignals[0];
struct sigaction previousActions[kCleanedCount];

// Removes `name` in `folder` if it is still the file with that identity.
// Async-signal-safe.
void RemoveIfSame(int folder, const char *name, dev_t device, ino_t inode) {
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device &&
        info.st_ino == inode)
        (void)unlinkat(folder, name, 0);
}

// Signals after a commit (SignalsAfterCommit): while `keepingScopes` is
// above 0, a commit sets `committed`, and an ending signal after it is
// kept in `keptSignal` instead of ending the process.
std::atomic<int> keepingScopes{0};
volatile sig_atomic_t committed = 0;
volatile sig_atomic_t keptSignal = 0;
// Every ending signal counts here, for a wait that a signal must end.
std::atomic<unsigned> signalsSeen{0};

void RemoveTemporaryFilesOnSignal(int signalNumber) {
    int savedErrno = errno;
    signalsSeen.fetch_add(1, std::memory_order_relaxed);
    if (committed && (signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP ||
                      signalNumber == SIGQUIT)) {
        keptSignal = signalNumber;
        errno = savedErrno;
        return;
    }
    for (TemporarySlot &slot : temporarySlots)
        if (slot.state.load(std::memory_order_acquire) == kArmed)
            RemoveIfSame(slot.folder, slot.name, slot.device, slot.inode);
    // The signal then does what it would have done without us: the
    // previous disposition is restored and the signal raised again, to be
    // delivered once this handler returns (a fault repeats on return).
    for (int i = 0; i < kCleanedCount; ++i) {
        if (kCleanedSignals[i] == signalNumber)
            sigaction(signalNumber, &previousActions[i], nullptr);
    }
    raise(signalNumber);
    errno = savedErrno;
}

void Register(int folder, TemporaryName &created) {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (temporarySlots[i].state.compare_exchange_strong(expected, kFilling)) {
            TemporarySlot &slot = temporarySlots[i];
            slot.folder = folder;
            std::snprintf(slot.name, sizeof slot.name, "%s", created.name.c_str());
            slot.device = created.device;
            slot.inode = created.inode;
            slot.state.store(kArmed, std::memory_order_release);
            created.slot = i;
            return;
        }
    }
}

// A temporary file created under a fresh name in `folder` (a descriptor),
// exclusively, tried again while a name is taken, and registered for the
// clean-up; open for reading and writing.
int CreateTemporary(int folder, const std::string &suffix, mode_t mode, TemporaryName &created) {
    InstallSignalHandler();
    SignalsHeld held;
    for (int attempt = 0;; ++attempt) {
        std::string name = FreshName(suffix);
        int fd;
        do
            fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            return -1;
        }
        struct stat info;
        if (fstat(fd, &info) != 0) {
            int error = errno;
            (void)unlinkat(folder, name.c_str(), 0);
            close(fd);
            errno = error;
            return -1;
        }
        created.name = name;
        created.device = info.st_dev;
        created.inode = info.st_ino;
        Register(folder, created);
        return fd;
    }
}

// Can files without a name be given one later, through /proc/self/fd?
bool UnnamedFilesCanBeNamed() {
#ifdef O_TMPFILE
    static const bool canBeNamed = access("/proc/self/fd", X_OK) == 0;
    return canBeNamed;
#else
    return false;
#endif
}

} // namespace

void InstallSignalHandler() {
    WriteFailuresNotSignals();
    for (int i = 0; i < kCleanedCount; ++i) {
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

void NoteCommitted() {
    if (keepingScopes.load() > 0)
        committed = 1;
}

unsigned SignalsSeen() { return signalsSeen.load(std::memory_order_relaxed); }

void KeepSignalsAfterCommit(bool keep) {
    if (keep) {
        keepingScopes.fetch_add(1);
        return;
    }
    if (keepingScopes.fetch_sub(1) == 1) {
        committed = 0;
        keptSignal = 0;
    }
}

int KeptSignal() { return keptSignal; }

void RaiseKeptSignal() {
    int signalNumber = keptSignal;
    if (signalNumber == 0)
        return;
    committed = 0;
    keptSignal = 0;
    // Through the handler again, now as the signal it would have been.
    raise(signalNumber);
}

std::string FreshName(const std::string &suffix) {
    static std::atomic<unsigned> counter{0};
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                             static_cast<unsigned long long>(now.tv_sec) ^
                             (static_cast<unsigned long long>(counter.fetch_add(1)) << 40);
    char name[64];
    std::snprintf(name, sizeof name, ".quentra-%ld-%012llx%s", static_cast<long>(getpid()),
                  mix & 0xFFFFFFFFFFFFull, suffix.c_str());
    return name;
}

void Unregister(TemporaryName &created) {
    if (created.slot >= 0)
        temporarySlots[created.slot].state.store(kFree, std::memory_order_release);
    created.slot = -1;
}

void RemoveTemporary(int folder, TemporaryName &created) {
    if (created.name.empty())
        return;
    RemoveIfSame(folder, created.name.c_str(), created.device, created.inode);
    Unregister(created);
    created.name.clear();
}

std::string DescriptorName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Is `name` one that FreshName(".tmp") makes? Its process number, then.
long StagingNameProcess(const char *name) {
    static const char kStart[] = ".quentra-";
    if (std::strncmp(name, kStart, sizeof kStart - 1) != 0)
        return -1;
    const char *at = name + sizeof kStart - 1;
    long pid = 0;
    int digits = 0;
    for (; *at >= '0' && *at <= '9' && digits < 10; ++at, ++digits)
        pid = pid * 10 + (*at - '0');
    if (digits == 0 || *at++ != '-')
        return -1;
    for (int i = 0; i < 12; ++i, ++at)
        if (!((*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'f')))
            return -1;
    return std::strcmp(at, ".tmp") == 0 && pid > 0 ? pid : -1;
}

void RemoveLeftovers(int folder) {
    int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return; // a folder the process may not read: nothing it can see
    DIR *entries = fdopendir(listed);
    if (!entries) {
        close(listed);
        return;
    }
    while (struct dirent *entry = readdir(entries)) {
        const long pid = StagingNameProcess(entry->d_name);
        if (pid < 0 || pid == static_cast<long>(getpid()))
            continue;
        // Only a process that is gone, and a file no live run holds: a
        // run in another process-number space (a container sharing the
        // folder) keeps its lock on its file.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        int fd = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveIfSame(folder, entry->d_name, info.st_dev, info.st_ino);
        close(fd);
    }
    closedir(entries);
}

int CreateStaging(int folder, mode_t mode, bool needName, TemporaryName &named) {
#ifdef O_TMPFILE
    if (!needName || UnnamedFilesCanBeNamed()) {
        int fd;
        do
            fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return fd;
        // Only a file system without unnamed files falls back to a name.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return -1;
    }
#else
    (void)needName;
#endif
    int fd = CreateTemporary(folder, ".tmp", mode, named);
    // Held while the file has its name: a later run removes it only once
    // no process holds it (RemoveLeftovers).
    if (fd >= 0)
        (void)flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

int OpenFolder(const std::string &folder) {
    int fd;
    do
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
#ifdef O_PATH
    if (fd < 0 && errno == EACCES)
        fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return fd;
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

struct ScratchFile::State {
    int fd = -1;
    std::string folder;
    std::string path;
    std::optional<NamedTemporaryFile> named;
};

ScratchFile::ScratchFile(const std::string &folder, const std::string &suffix, const std::string &shownPath)
    : state_(new State) {
    State &s = *state_;
    s.folder = folder;
#ifdef O_TMPFILE
    // The library opens the descriptor's name, which the kernel leads to
    // the unnamed file.
    if (UnnamedFilesCanBeNamed()) {
        do
            s.fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        while (s.fd < 0 && errno == EINTR);
        if (s.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            int error = errno;
            delete state_;
            throw IoFailure(error, FailureText(error, shownPath));
        }
        if (s.fd >= 0) {
            s.path = DescriptorName(s.fd);
            return;
        }
    }
#endif
    try {
        s.named.emplace(folder, suffix, shownPath);
    } catch (...) {
        delete state_;
        throw;
    }
}

ScratchFile::~ScratchFile() {
    if (state_->fd >= 0)
        close(state_->fd);
    delete state_;
}

const std::string &ScratchFile::Path() const { return state_->named ? state_->named->Path() : state_->path; }
const std::string &ScratchFile::Folder() const { return state_->folder; }

std::string TemporaryFolder() {
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

} // namespace quentra::platform
