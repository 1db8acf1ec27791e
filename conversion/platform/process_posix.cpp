// SPDX-License-Identifier: MIT
// The platform layer on Linux and other POSIX systems.

#include "conversion/messages.h"
#include "conversion/platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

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

namespace {

std::atomic<unsigned> fileSizeLimitsMet{0};

void NoteFileSizeLimit(int) { fileSizeLimitsMet.fetch_add(1, std::memory_order_relaxed); }

} // namespace

void WriteFailuresNotSignals() {
    // A reader that went away and a file-size limit end a write with EPIPE
    // and EFBIG, which are reported, instead of a silent death. The limit
    // is counted too, for a library that does not check its writes. A
    // program that chose a disposition of its own keeps it.
    for (int signalNumber : {SIGPIPE, SIGXFSZ}) {
        struct sigaction current;
        if (sigaction(signalNumber, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = signalNumber == SIGPIPE ? SIG_IGN : NoteFileSizeLimit;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

unsigned FileSizeLimitsMet() { return fileSizeLimitsMet.load(std::memory_order_relaxed); }

} // namespace quentra::platform
