// SPDX-License-Identifier: MIT
// Outputs replaced only when whole on POSIX systems (ReplacingOutputFile):
// moved over the output, or copied over it in place. Their temporary files
// and the clean-up of those after a signal are
// temporary_files_posix.cpp's.

#include "conversion/platform/failures.h"
#include "conversion/platform/replacing_output_file.h"
#include "conversion/platform/temporary_files.h"
#include "conversion/platform/temporary_files_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

namespace quentra::platform {

namespace {

// Is `folder` on the kernel's proc file system, whose links (/proc/self/fd/3,
// /dev/stdout through it) lead to open files rather than to names?
bool OnProcFileSystem(const std::string &folder) {
#ifdef __linux__
    struct statfs info;
    return statfs(folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
#else
    (void)folder;
    return false;
#endif
}

std::string FolderOf(const std::string &path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// `path` with every symbolic link at its end followed: the file that
// writing to `path` would change. Links inside the folders are left to
// the system, and so is a link of the proc file system (`magic` is then
// set): the text of such a link ("pipe:[7]", "/tmp/x.csv (deleted)") is
// no name to open.
std::string FollowLinks(const std::string &path, bool &magic) {
    magic = false;
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        if (OnProcFileSystem(FolderOf(current))) {
            magic = true;
            return current;
        }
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

// The descriptor number of this process that a name of the proc file
// system or /dev/fd names ("/dev/fd/3", "/proc/self/fd/3"), else -1.
int OwnDescriptor(const std::string &path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 >= path.size())
        return -1;
    const std::string folder = path.substr(0, slash);
    const std::string pid = std::to_string(static_cast<long>(getpid()));
    if (folder != "/dev/fd" && folder != "/proc/self/fd" && folder != "/proc/thread-self/fd" &&
        folder != "/proc/" + pid + "/fd")
        return -1;
    int number = 0;
    for (std::size_t i = slash + 1; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9' || number > 100000000)
            return -1;
        number = number * 10 + (path[i] - '0');
    }
    return number;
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

// Gives the file `to` the owner, extended attributes (ACLs among them:
// system.posix_acl_access is one) and permissions of `from`; false when
// any of them cannot be given, as a process may give another user's
// ownership only with a privilege.
bool CarryOver(int from, const struct stat &old, int to) {
    struct stat now;
    if (fchown(to, old.st_uid, old.st_gid) != 0)
        static_cast<void>(!fchown(to, static_cast<uid_t>(-1), old.st_gid)); // best effort
    if (fstat(to, &now) != 0 || now.st_uid != old.st_uid || now.st_gid != old.st_gid)
        return false;
#ifdef __linux__
    auto names = [](int fd, std::vector<std::string> &list) {
        list.clear();
        for (;;) {
            ssize_t size = flistxattr(fd, nullptr, 0);
            if (size < 0)
                return errno == ENOTSUP;
            std::string buffer(static_cast<std::size_t>(size), '\0');
            size = flistxattr(fd, &buffer[0], buffer.size());
            if (size < 0 && errno == ERANGE)
                continue; // grew meanwhile
            if (size < 0)
                return false;
            for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
                std::size_t end = buffer.find('\0', at);
                if (end == std::string::npos)
                    end = static_cast<std::size_t>(size);
                if (end > at)
                    list.push_back(buffer.substr(at, end - at));
                at = end + 1;
            }
            return true;
        }
    };
    auto value = [](int fd, const std::string &name, std::string &bytes) {
        for (;;) {
            ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0)
                return false;
            bytes.assign(static_cast<std::size_t>(size), '\0');
            size = fgetxattr(fd, name.c_str(), &bytes[0], bytes.size());
            if (size < 0 && errno == ERANGE)
                continue;
            if (size < 0)
                return false;
            bytes.resize(static_cast<std::size_t>(size));
            return true;
        }
    };
    std::vector<std::string> oldNames, newNames;
    if (!names(from, oldNames) || !names(to, newNames))
        return false;
    std::string oldValue, newValue;
    for (const std::string &name : oldNames) {
        if (!value(from, name, oldValue))
            return false;
        if (value(to, name, newValue) && newValue == oldValue)
            continue; // given to the new file already (a security label)
        if (fsetxattr(to, name.c_str(), oldValue.data(), oldValue.size(), 0) != 0)
            return false;
    }
    // What the new file got that the old one lacks (an ACL from the
    // folder's default ACL) is taken away again.
    for (const std::string &name : newNames)
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
            fremovexattr(to, name.c_str()) != 0)
            return false;
#else
    (void)from;
#endif
    // Last, as it also sets an ACL's mask to the old group bits.
    return fchmod(to, old.st_mode & 07777) == 0;
}

// Writes all of `size` bytes at `offset` (or, with a negative offset, at
// the descriptor's own position, as an appending descriptor needs).
bool WriteAllAt(int fd, const char *data, std::size_t size, off_t offset) {
    while (size > 0) {
        std::size_t chunk = size > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : size;
        ssize_t written = offset < 0 ? write(fd, data, chunk) : pwrite(fd, data, chunk, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        if (offset >= 0)
            offset += written;
    }
    return true;
}

// Copies `length` bytes of `from` at `fromOffset` to `to` at `toOffset`
// (negative: at its position).
bool CopyBytes(int from, off_t fromOffset, int to, off_t toOffset, off_t length) {
    std::vector<char> buffer(std::size_t{1} << 20);
    while (length > 0) {
        std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(length, static_cast<off_t>(buffer.size())));
        ssize_t got = pread(from, buffer.data(), want, fromOffset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO; // the file shrank under us
            return false;
        }
        if (!WriteAllAt(to, buffer.data(), static_cast<std::size_t>(got), toOffset))
            return false;
        fromOffset += got;
        if (toOffset >= 0)
            toOffset += got;
        length -= got;
    }
    return true;
}

} // namespace

std::string OutputFolder(const std::string &path) {
    std::string folder, name;
    bool magic;
    SplitPath(FollowLinks(path, magic), folder, name);
    return folder;
}

// How an output is written:
// - Direct: no regular file (a pipe, a terminal, a device), written as it is.
// - Rename: a new file, or one whose owner, permissions and attributes the
//   new one can take: written beside it without a name and moved over it.
// - InPlace: a file that replacing would change (more links, an owner or
//   attribute the process cannot give, a folder it cannot create in, a
//   descriptor): the whole output is written in a staging file first, then
//   copied over the file, and the rest cut off, with the old bytes kept
//   aside to be put back if that copy fails.
enum class Way { Direct, Rename, InPlace };

struct ReplacingOutputFile::State {
    std::string path;   // as the user gave it, for the failure texts
    std::string target; // Rename: the file replaced, its name in `folder`
    Way way = Way::Rename;
    int folder = -1;                // Rename: the output's folder
    int fd = -1;                    // what Write() writes: the output (Direct) or the staging file
    int original = -1;              // the existing output (InPlace; Rename: for the fall-back)
    bool replacing = false;         // an existing file is replaced
    bool descriptor = false;        // InPlace on a descriptor of ours: at its position, not cut
    off_t written = 0, flushed = 0; // bytes written, and handed to the disk early
    int stagingFolder = -1;         // the folder of a named staging file
    TemporaryName temporary;        // a named staging file
    ReplacementNotices *notices = nullptr;
    std::string folderName; // Rename, InPlace on a name: the output's folder as named

    [[noreturn]] void Fail() {
        int error = errno;
        throw IoFailure(error, FailureText(error, path));
    }
    // Closes what is open and takes an uncommitted temporary file away.
    void Discard() {
        for (int *open : {&fd, &original}) {
            if (*open >= 0)
                close(*open);
            *open = -1;
        }
        if (stagingFolder >= 0)
            RemoveTemporary(stagingFolder, temporary);
        if (stagingFolder >= 0 && stagingFolder != folder)
            close(stagingFolder);
        if (folder >= 0)
            close(folder);
        folder = stagingFolder = -1;
    }
    // The staging file for an in-place write, in the system's temporary
    // folder (the output's folder may be closed to new files), or in the
    // output's folder where the temporary folder is unusable.
    void StageInTemporaryFolder() {
        way = Way::InPlace;
        if (fd >= 0)
            return;
        stagingFolder = OpenFolder(TemporaryFolder());
        if (stagingFolder >= 0) {
            fd = CreateStaging(stagingFolder, 0600, false, temporary);
            if (fd < 0) {
                close(stagingFolder);
                stagingFolder = -1;
            }
        }
        if (fd < 0 && folder >= 0) {
            fd = CreateStaging(folder, 0600, false, temporary);
            if (fd >= 0)
                stagingFolder = folder;
        }
        if (fd < 0)
            Fail();
    }
    void WaitForLock();
    int KeepBeside(int reader, off_t length);
    void PutBackEarlier();
    void CopyInPlace();
};

// The name of the copy of an output's old bytes that a write in place
// keeps beside it ("out.sav": ".out.sav.quentra-previous").
std::string KeptName(const std::string &target) { return "." + target + ".quentra-previous"; }

// The first `length` bytes of the output (`reader`), the whole old file,
// in a file beside it named KeptName, synced with its name; held locked
// while the copy in place goes on, so that a later run tells a live run's
// copy from one a run cut off left. The descriptor, or -1 (the file could
// not be made: the caller keeps the bytes elsewhere).
int ReplacingOutputFile::State::KeepBeside(int reader, off_t length) {
    const std::string name = KeptName(target);
    int kept = -1;
    bool named = false;
#ifdef O_TMPFILE
    // Without a name until it is whole, synced and locked.
    kept = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (kept < 0) {
        kept = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        named = kept >= 0;
    }
    if (kept < 0)
        return -1;
    bool whole =
        flock(kept, LOCK_EX | LOCK_NB) == 0 && CopyBytes(reader, 0, kept, 0, length) && fsync(kept) == 0;
    if (whole && !named)
        whole = linkat(AT_FDCWD, DescriptorName(kept).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (whole)
        named = true;
    if (whole && fsync(folder) != 0 && errno != EINVAL && errno != EBADF)
        whole = false;
    if (!whole) {
        if (named)
            (void)unlinkat(folder, name.c_str(), 0);
        close(kept);
        return -1;
    }
    return kept;
}

// Before anything else on an existing output: a kept copy of its old bytes
// (KeptName) that no live run holds was left by a run cut off during its
// copy in place; its bytes go back over the output, which is then the old
// one whole again, and the copy goes. Told either way; a copy that cannot
// be put back stays, and is told of as kept.
void ReplacingOutputFile::State::PutBackEarlier() {
    if (folder < 0 || target.empty() || original < 0)
        return;
    const std::string name = KeptName(target);
    int kept = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (kept < 0)
        return;
    struct stat info;
    if (fstat(kept, &info) != 0 || !S_ISREG(info.st_mode) || flock(kept, LOCK_EX | LOCK_NB) != 0) {
        close(kept); // a live run's, or no copy of ours
        return;
    }
    const std::string shown = (folderName == "."   ? std::string()
                               : folderName == "/" ? "/"
                                                   : folderName + "/") +
                              name;
    bool putBack = false;
    {
        WaitForLock();
        SignalsHeld held; // put back whole, or left as it is with its copy
        struct Unlock {
            int fd;
            ~Unlock() { (void)flock(fd, LOCK_UN); }
        } unlock{original};
        putBack = CopyBytes(kept, 0, original, 0, info.st_size) && ftruncate(original, info.st_size) == 0 &&
                  (fsync(original) == 0 || errno == EINVAL);
        if (putBack) {
            (void)unlinkat(folder, name.c_str(), 0);
            (void)fsync(folder);
        }
    }
    close(kept);
    if (notices)
        notices->EarlierRunCutOff(shown, putBack);
}

// Takes the lock that keeps another run's copy in place out (another
// program may hold one too). While it is held elsewhere, the wait is told
// once and polled, with signals free to end it: a signal that the program
// handles without ending the process ends the run, the output untouched.
void ReplacingOutputFile::State::WaitForLock() {
    const unsigned signalsBefore = SignalsSeen();
    bool told = false;
    for (;;) {
        if (flock(original, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return; // a file system without locks: written unlocked, as it allows
        if (!told && notices)
            notices->WaitingForOutput();
        told = true;
        if (SignalsSeen() != signalsBefore) {
            errno = EINTR;
            Fail();
        }
        struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr); // a signal cuts it short
        if (SignalsSeen() != signalsBefore) {
            errno = EINTR;
            Fail();
        }
    }
    if (told && notices)
        notices->OutputReleased();
}

// The whole output is in the staging file `fd`; it goes over `original`.
void ReplacingOutputFile::State::CopyInPlace() {
    WaitForLock();
    SignalsHeld held; // a stop now would leave the file half written
    // Unlocked on every way out: a descriptor of the process (standard
    // output) shares its lock with the descriptors that stay open.
    struct Unlock {
        int fd;
        ~Unlock() { (void)flock(fd, LOCK_UN); }
    } unlock{original};
    struct stat staged, old;
    if (fstat(fd, &staged) != 0 || fstat(original, &old) != 0)
        Fail();
    const off_t size = staged.st_size;
    const bool appending = (fcntl(original, F_GETFL) & O_APPEND) != 0;
    off_t base = 0;
    if (appending) {
        base = old.st_size;
    } else if (descriptor) {
        base = lseek(original, 0, SEEK_CUR);
        if (base < 0)
            base = 0;
    }
    // Whatever can be known to fail fails before a byte is changed: the
    // size limit, and the space, reserved beyond the end without moving it.
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<unsigned long long>(base + size) > static_cast<unsigned long long>(limit.rlim_cur)) {
        errno = EFBIG;
        Fail();
    }
#ifdef __linux__
    if (size > 0 && fallocate(original, FALLOC_FL_KEEP_SIZE, base, size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        Fail();
#endif
    // The old bytes that the copy overwrites or cuts off, kept aside to be
    // put back: beside the output under a name (KeptName), synced, where
    // the output has a folder the process may create in, so that they
    // survive SIGKILL and a power cut; else in a file without a name in the
    // temporary folder, which lives only as long as the process.
    const off_t overwritten = appending ? 0
                              : descriptor
                                  ? std::max<off_t>(0, std::min<off_t>(old.st_size, base + size) - base)
                                  : std::max<off_t>(0, old.st_size - base);
    int backup = -1;
    int backupFolder = -1;
    TemporaryName backupName;
    bool keptBeside = false;
    auto dropBackup = [&] {
        if (backup >= 0)
            close(backup);
        backup = -1;
        if (keptBeside) {
            // Gone for good before the run ends, or a later run would take
            // the old bytes for those of a run cut off.
            (void)unlinkat(folder, KeptName(target).c_str(), 0);
            (void)fsync(folder);
            keptBeside = false;
        }
        if (backupFolder >= 0) {
            RemoveTemporary(backupFolder, backupName);
            close(backupFolder);
        }
        backupFolder = -1;
    };
    if (overwritten > 0) {
        int reader = open(DescriptorName(original).c_str(), O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            if (!descriptor && !appending && base == 0 && folder >= 0 && !target.empty()) {
                backup = KeepBeside(reader, overwritten);
                keptBeside = backup >= 0;
            }
            if (backup < 0) {
                backupFolder = OpenFolder(TemporaryFolder());
                backup = backupFolder < 0 ? -1 : CreateStaging(backupFolder, 0600, false, backupName);
            }
            bool kept = backup >= 0 && (keptBeside || CopyBytes(reader, base, backup, 0, overwritten));
            int error = errno;
            close(reader);
            if (!kept) {
                dropBackup();
                errno = error;
                Fail();
            }
        }
        // A file the process may write but not read cannot be kept aside;
        // the space reserved above is then its only protection.
    }
    bool copied = CopyBytes(fd, 0, original, appending ? -1 : base, size);
    if (copied && !descriptor && !appending)
        copied = ftruncate(original, size) == 0;
    if (copied)
        copied = fsync(original) == 0 || errno == EINVAL;
    if (!copied) {
        int error = errno;
        if (backup >= 0)
            (void)CopyBytes(backup, 0, original, base, overwritten);
        if (ftruncate(original, old.st_size) != 0) {
            // Nothing more to undo with: the failure reported is the first.
        }
        (void)fsync(original);
        dropBackup();
        errno = error;
        Fail();
    }
    NoteCommitted();
    if (descriptor && !appending)
        (void)lseek(original, base + size, SEEK_SET);
    dropBackup();
}

ReplacingOutputFile::ReplacingOutputFile(const std::string &path, ReplacementNotices *notices)
    : state_(new State) {
    State &s = *state_;
    s.path = path;
    s.notices = notices;
    InstallSignalHandler();
    try {
        bool magic = false;
        std::string resolved = FollowLinks(path, magic);
        if (magic) {
            // A descriptor's name is opened as the descriptor: one of ours
            // is taken as it is (its position, its appending), another
            // process's through the kernel's link, never by the link's text.
            int own = OwnDescriptor(resolved);
            int fd = own >= 0 ? fcntl(own, F_DUPFD_CLOEXEC, 0)
                              : open(resolved.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0)
                s.Fail();
            struct stat info;
            if (fstat(fd, &info) != 0) {
                close(fd);
                s.Fail();
            }
            if (S_ISDIR(info.st_mode)) {
                close(fd);
                errno = EISDIR;
                s.Fail();
            }
            if (!S_ISREG(info.st_mode)) {
                s.way = Way::Direct;
                s.fd = fd;
                return;
            }
            s.original = fd;
            s.descriptor = own >= 0;
            s.replacing = true;
            s.StageInTemporaryFolder();
            return;
        }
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
            s.way = Way::Direct;
            do
                s.fd = open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
            while (s.fd < 0 && errno == EINTR);
            if (s.fd < 0)
                s.Fail();
            return;
        }
        std::string folder;
        SplitPath(resolved, folder, s.target);
        s.folderName = folder;
        if (exists) {
            // A file its owner protects from writing stays protected, as it
            // would for a write in place; the descriptor serves a write in
            // place.
            do
                s.original = open(resolved.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            while (s.original < 0 && errno == EINTR);
            if (s.original < 0 || fstat(s.original, &existing) != 0)
                s.Fail();
            s.replacing = true;
        }
        s.folder = OpenFolder(folder);
        if (s.folder < 0 && !exists)
            s.Fail();
        if (s.folder >= 0)
            RemoveLeftovers(s.folder);
        if (exists)
            s.PutBackEarlier();
        if (s.folder >= 0 && !(exists && existing.st_nlink > 1)) {
            s.fd = CreateStaging(s.folder, exists ? 0600 : 0666, true, s.temporary);
            if (s.fd >= 0 && !s.temporary.name.empty())
                s.stagingFolder = s.folder;
            if (s.fd < 0 && (!exists || (errno != EACCES && errno != EPERM && errno != EROFS)))
                s.Fail();
        }
        if (!exists)
            return;
        // Replacing must keep what the file is; where it cannot, the file
        // is written in place, the staging file (if any) serving for that.
        if (s.fd >= 0 && CarryOver(s.original, existing, s.fd))
            return;
        s.StageInTemporaryFolder();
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
    if (!WriteAllAt(s.fd, data, size, -1))
        s.Fail();
#ifdef SYNC_FILE_RANGE_WRITE
    // When an existing output is replaced, the disk gets each stretch of a
    // large output while the rest is written, so that the sync before the
    // commit has little left to wait for. A new output is not synced, and
    // writing it back early would only slow the conversion down.
    constexpr off_t kStretch = off_t{16} << 20;
    s.written += static_cast<off_t>(size);
    if (s.way != Way::Direct && s.replacing && s.written - s.flushed >= kStretch) {
        (void)sync_file_range(s.fd, s.flushed, s.written - s.flushed, SYNC_FILE_RANGE_WRITE);
        s.flushed = s.written;
    }
#endif
}

void ReplacingOutputFile::Commit() {
    State &s = *state_;
    if (s.way == Way::Direct) {
        int fd = s.fd;
        s.fd = -1;
        if (close(fd) != 0 && errno != EINTR)
            s.Fail();
        return;
    }
    if (s.way == Way::Rename) {
        SignalsHeld held; // the output is moved whole or not at all
        // The old output is given up only for data on the disk: a crash
        // right after the move must not leave an empty file in its place.
        if (s.replacing && fsync(s.fd) != 0)
            s.Fail();
        // An unnamed file gets its name only now, beside the output.
        if (s.temporary.name.empty()) {
            // Held while the file has a name of its own, which a SIGKILL
            // before the rename leaves: the next run removes it once no
            // process holds it (RemoveLeftovers).
            (void)flock(s.fd, LOCK_EX | LOCK_NB);
            for (int attempt = 0;; ++attempt) {
                std::string name = FreshName(".tmp");
                if (linkat(AT_FDCWD, DescriptorName(s.fd).c_str(), s.folder, name.c_str(),
                           AT_SYMLINK_FOLLOW) == 0) {
                    struct stat info;
                    fstat(s.fd, &info);
                    s.temporary.name = name;
                    s.temporary.device = info.st_dev;
                    s.temporary.inode = info.st_ino;
                    s.stagingFolder = s.folder;
                    break;
                }
                if (errno != EEXIST || attempt >= 100)
                    s.Fail();
            }
        }
        if (renameat(s.folder, s.temporary.name.c_str(), s.folder, s.target.c_str()) == 0) {
            NoteCommitted();
            Unregister(s.temporary);
            s.temporary.name.clear();
            // The move itself on the disk too.
            if (s.replacing && fsync(s.folder) != 0 && errno != EINVAL && errno != EBADF)
                s.Fail();
            int fd = s.fd;
            s.fd = -1;
            if (close(fd) != 0 && errno != EINTR)
                s.Fail();
            s.Discard();
            return;
        }
        int error = errno;
        RemoveTemporary(s.folder, s.temporary);
        // A sticky folder, or an output that is a mount of its own, refuses
        // the move but not a write in place.
        if (!s.replacing || (error != EPERM && error != EACCES && error != EBUSY && error != EXDEV)) {
            errno = error;
            s.Fail();
        }
        s.way = Way::InPlace;
    }
    s.CopyInPlace();
    int fd = s.original;
    s.original = -1;
    if (close(fd) != 0 && errno != EINTR)
        s.Fail();
    s.Discard();
}

} // namespace quentra::platform
