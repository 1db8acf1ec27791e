/*
 * Opens, reads, writes and closes files through the system's own calls, once for Windows and once
 * for POSIX, and turns a failed call into an IoFailure with a short German text. A constructor
 * opens the file or throws, and the handle sits in handle_ as an integer until Close or the
 * destructor gives it up. Failed calls go through ThrowLastError or ThrowErrno, which take the
 * error number and let FailureText choose the words. The questions about paths, SameExistingFile
 * and IsFolder, answer false where the system cannot look at a path.
 */
#include "conversion/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quentra {

std::string FailureReportText(const std::string &failureText) {
    // The full stop goes only after a last byte above '.' (0x2E), so letters and digits get one:
    // "E/A-Fehler 28" becomes "E/A-Fehler 28.". A text already ending in '.', '!' or a space stays
    // as it is. The cast matters for a text that ends in a non-ASCII character: where char is
    // signed, its last byte would be negative and compare as below '.'.
    if (!failureText.empty() && static_cast<unsigned char>(failureText.back()) > '.')
        return failureText + ".";
    return failureText;
}

namespace platform {
namespace {

// The failure table. The texts are kept in UTF-8; on Windows they are
// handed out in the system code page like every other text there.
const char kFileNotFound[] = "Datei nicht gefunden";
const char kInvalidFileName[] = "Ung\xC3\xBCltiger Dateiname";
// Split in two because a hex escape takes in every hex digit after it: in one piece, the "ff" of
// "ffnete" would be read as part of \xB6.
const char kTooManyOpenFiles[] = "Zu viele ge\xC3\xB6"
                                 "ffnete Dateien";
const char kAccessDenied[] = "Dateizugriff verweigert";

std::string OtherFailure(int errorNumber) { return "E/A-Fehler " + std::to_string(errorNumber); }

} // namespace

#ifdef _WIN32

namespace {

std::string ToSystemCodePage(const char *utf8) {
    // A length of -1 makes both conversions count the terminating NUL: the 20 characters of "Datei
    // nicht gefunden" give 21 here, and the last resize brings the text back to 20.
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], wideLength);
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

[[noreturn]] void ThrowLastError(const std::string &path) {
    // Read before anything else, since a later system call may replace the thread's last error.
    int error = static_cast<int>(GetLastError());
    throw IoFailure(error, FailureText(error, path));
}

} // namespace

// The path is not needed here: Windows has separate error numbers for a missing file and a missing
// folder.
std::string FailureText(int errorNumber, const std::string &) {
    switch (errorNumber) {
    case ERROR_FILE_NOT_FOUND:
        return ToSystemCodePage(kFileNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ToSystemCodePage(kInvalidFileName);
    case ERROR_TOO_MANY_OPEN_FILES:
        return ToSystemCodePage(kTooManyOpenFiles);
    case ERROR_ACCESS_DENIED:
        return ToSystemCodePage(kAccessDenied);
    default:
        return OtherFailure(errorNumber);
    }
}

void SetHighPriority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }
void SetNormalPriority() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

InputFile::InputFile(const std::string &path) : path_(path), handle_(kClosed) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        ThrowLastError(path_);
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

InputFile::~InputFile() {
    if (handle_ != kClosed)
        CloseHandle(AsHandle(handle_));
}

std::size_t InputFile::Read(char *buffer, std::size_t size) {
    // ReadFile counts in 32 bits. Without the cap of 1 GiB, a size of exactly 4 GiB would be cast
    // to 0, and the 0 bytes read would look like the end of the file. Callers must expect fewer
    // bytes than they asked for.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), buffer, chunk, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) // a pipe's writer has gone: its end of file
            return 0;
        ThrowLastError(path_);
    }
    return got;
}

void InputFile::Close() {
    HANDLE h = AsHandle(handle_);
    // Marked closed before the result is known, so that the destructor does not close the handle a
    // second time when this throws.
    handle_ = kClosed;
    if (!CloseHandle(h))
        ThrowLastError(path_);
}

OutputFile::OutputFile(const std::string &path) : path_(path), handle_(kClosed) {
    // An existing file is emptied as soon as it is opened, so a comparison with an input through
    // SameExistingFile has to come first. Share mode 0 keeps others from opening the file
    // meanwhile.
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        ThrowLastError(path_);
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

// A failure to close goes unreported here; a caller that must know whether the output is complete
// calls Close itself.
OutputFile::~OutputFile() {
    if (handle_ != kClosed)
        CloseHandle(AsHandle(handle_));
}

void OutputFile::Write(const char *data, std::size_t size) {
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), data, chunk, &written, nullptr))
            ThrowLastError(path_);
        data += written;
        size -= written;
    }
}

void OutputFile::Close() {
    HANDLE h = AsHandle(handle_);
    handle_ = kClosed;
    if (!CloseHandle(h))
        ThrowLastError(path_);
}

bool SameExistingFile(const std::string &a, const std::string &b) {
    auto identify = [](const std::string &path, BY_HANDLE_FILE_INFORMATION &info) {
        // Access 0 asks for the file's attributes only, not its contents, and
        // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well.
        HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    // Volume and file index together identify a file, so two different names for one file compare
    // equal. A path that cannot be opened, such as an output not yet created, equals nothing.
    return identify(a, ia) && identify(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsFolder(const std::string &path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included; without the first test
    // a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

#else // POSIX

namespace {

// Not 0, which is a valid descriptor.
const std::intptr_t kClosed = -1;

// Does the folder that would hold `path` exist? Tells "no such file" from
// "no such folder on the path", which POSIX reports with the one ENOENT.
bool ParentFolderExists(const std::string &path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true; // the current folder
    // "/a.not" is looked up in "/", since cutting at the slash would leave an empty name;
    // "x/a.not" is looked up in "x".
    std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

[[noreturn]] void ThrowErrno(const std::string &path) {
    // Saved first because FailureText may call stat, which can overwrite errno.
    int error = errno;
    throw IoFailure(error, FailureText(error, path));
}

int AsDescriptor(std::intptr_t handle) { return static_cast<int>(handle); }

} // namespace

std::string FailureText(int errorNumber, const std::string &path) {
    switch (errorNumber) {
    case ENOENT:
        // With folder "x" present, a missing "x/a.not" is a file not found; without "x" it is an
        // invalid file name.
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
    // A signal can interrupt open before it has done anything, so EINTR means try again, not
    // failure.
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
        // 0 is the end of the file; a short count is passed on as it is.
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            ThrowErrno(path_);
    }
}

void InputFile::Close() {
    int fd = AsDescriptor(handle_);
    handle_ = kClosed;
    // EINTR is not retried as in Read: on Linux the descriptor is already released by then, and a
    // second close could hit a file that another thread has just opened under the same number.
    if (close(fd) != 0 && errno != EINTR)
        ThrowErrno(path_);
}

OutputFile::OutputFile(const std::string &path) : path_(path), handle_(kClosed) {
    int fd;
    // O_TRUNC empties an existing file at once, as on Windows; a new file gets mode 0666 less the
    // process's umask.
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
        // write may take less than it was given, so the loop goes on from the first byte not yet
        // taken.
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
    // stat follows symbolic links, so a link and its target count as the same file, as do two hard
    // links: device and inode agree.
    return stat(a.c_str(), &ia) == 0 && stat(b.c_str(), &ib) == 0 && ia.st_dev == ib.st_dev &&
           ia.st_ino == ib.st_ino;
}

bool IsFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

#endif

} // namespace platform
} // namespace quentra
