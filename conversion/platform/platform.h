// SPDX-License-Identifier: MIT
// The few operating-system services the conversion needs: the process
// priority, plain byte-for-byte file input and output, the texts of input
// and output failures, and memory for large buffers. Everything else in the
// library is portable. Each system has its own sources, one job each, in
// files ending in _posix.cpp or _win32.cpp: platform_ (the process, input
// files, failure texts, folders), platform_replacing_output_ (outputs
// replaced only when whole), platform_temporary_files_ (temporary files and,
// on POSIX, their clean-up after a signal) and platform_identity_ (file
// identities), with wide_names_win32.cpp for Windows's names; large blocks
// of memory are platform_memory_linux.cpp's, or platform_memory_heap.cpp's
// elsewhere.
//
// File names are std::strings: bytes on POSIX, as the system has them; on
// Windows UTF-8, converted to the system's UTF-16 only here, where a file
// is opened (wide_names_win32.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quentra {

// An input or output failure. It carries the operating system's error
// number (errno here, GetLastError() on Windows) and the user-facing text
// of the failure table, without the closing full stop.
class IoFailure : public std::runtime_error {
  public:
    IoFailure(int errorNumber, const std::string &text)
        : std::runtime_error(text), errorNumber_(errorNumber) {}
    int ErrorNumber() const { return errorNumber_; }

  private:
    int errorNumber_;
};

// The text of the failure report: the failure's text, with "." appended
// when its last byte is above "." (every text of the table qualifies).
inline std::string FailureReportText(const std::string &failureText) {
    if (!failureText.empty() && static_cast<unsigned char>(failureText.back()) > '.')
        return failureText + ".";
    return failureText;
}

namespace platform {

// The failure-table text for an operating-system error number. `path` is
// the file the operation was about; on POSIX it tells a missing file from a
// missing folder on its path, which share one error number there.
std::string FailureText(int errorNumber, const std::string &path);

// Raises the priority of the whole process for a conversion run, where the
// system allows it; a refused change is ignored.
void SetHighPriority();
// Sets the process back to normal priority; a refused change is ignored.
void SetNormalPriority();

// Raises the priority for its lifetime, so that every way out of a run,
// exceptions included, ends at normal priority.
class HighPriorityScope {
  public:
    HighPriorityScope() { SetHighPriority(); }
    ~HighPriorityScope() { SetNormalPriority(); }
    HighPriorityScope(const HighPriorityScope &) = delete;
    HighPriorityScope &operator=(const HighPriorityScope &) = delete;
};

// A file opened for reading bytes. Every failure throws IoFailure. The
// destructor closes a file that is still open and ignores the outcome: it
// only runs on the way out of a failure or stop that is already reported.
class InputFile {
  public:
    explicit InputFile(const std::string &path);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Reads up to `size` bytes; returns 0 only at the end of the file.
    std::size_t Read(char *buffer, std::size_t size);
    void Close();

  private:
    std::string path_;
    std::intptr_t handle_;
};

// A file that replaces `path` only once it is whole, keeping what the file
// is. The bytes go to a file of their own first, which on Linux has no
// name until the commit (O_TMPFILE), so that nothing is left behind
// whatever ends the process; a file system without unnamed files gets a
// fresh name beside the output. Commit() then, once every byte is written:
// - a new file, or a regular file with one link whose owner, permissions,
//   extended attributes and ACLs the new one can take: the new file is
//   given them, synced, and moved over the output (the folder synced too);
// - a file that replacing would change (more than one link, an owner or
//   attribute the process cannot give, a folder it cannot create in, a
//   sticky folder refusing the move, a descriptor's name): the new bytes
//   are copied over it and the rest cut off, under a lock that keeps
//   another run's copy out. Space is reserved and the size limit checked
//   first, the old bytes are kept aside in the system's temporary folder,
//   and a copy that fails puts them back; signals that end the process
//   wait until the copy is done (SIGKILL and a power cut cannot);
// - an output that is no regular file (a device, a pipe) is written
//   directly, as OutputFile does.
// A symbolic link as `path` is followed and the file it leads to written,
// the link kept; a name of a descriptor (/dev/fd/3, /dev/stdout,
// /proc/self/fd/3) is opened as that descriptor, never by its link's text,
// and one of this process is written at its position, not cut.
//
// Until Commit() returns, the output is as it was: a failure, the
// destructor without Commit(), or a signal that ends the process (POSIX: a
// handler removes the named temporary files of this process, then the
// signal takes its course; Windows: the file is deleted when its handle
// closes) leaves no temporary file behind. The clean-up removes only files
// this process created. Every failure throws IoFailure about `path`.
class ReplacingOutputFile {
  public:
    explicit ReplacingOutputFile(const std::string &path);
    ~ReplacingOutputFile();
    ReplacingOutputFile(const ReplacingOutputFile &) = delete;
    ReplacingOutputFile &operator=(const ReplacingOutputFile &) = delete;

    void Write(const char *data, std::size_t size);
    // Closes the file and moves it over the output.
    void Commit();

  private:
    struct State;
    State *state_;
};

// An empty file under a fresh name in `folder`, for a library that writes
// a file by its name; removed by the destructor and, as a
// ReplacingOutputFile's, by the clean-up after a signal. `suffix` ends the
// name (".xlsx"). Throws IoFailure about `shownPath`.
class NamedTemporaryFile {
  public:
    NamedTemporaryFile(const std::string &folder, const std::string &suffix, const std::string &shownPath);
    ~NamedTemporaryFile();
    NamedTemporaryFile(const NamedTemporaryFile &) = delete;
    NamedTemporaryFile &operator=(const NamedTemporaryFile &) = delete;

    // The file's name as the C library's own file functions open it. On
    // Windows, where those are the ANSI ones, it is short ASCII, in
    // `folder` where that has such a name, else in a temporary folder that
    // has one.
    const std::string &Path() const;
    // The folder, written as in Path(): for the library's own temporary
    // files beside this one.
    const std::string &Folder() const;

  private:
    struct State;
    State *state_;
};

// The folder that holds the file `path` names, links followed: where the
// temporary files of its replacement go.
std::string OutputFolder(const std::string &path);

// A file for a library that writes a file by its name, in `folder`: on
// Linux without a name there (Path() names its descriptor, as
// /proc/self/fd/N), so that nothing is left whatever ends the process;
// elsewhere, and where the file system has no unnamed files, a
// NamedTemporaryFile. Throws IoFailure about `shownPath`.
class ScratchFile {
  public:
    ScratchFile(const std::string &folder, const std::string &suffix, const std::string &shownPath);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    // The name the library opens the file by.
    const std::string &Path() const;
    // The folder, for the library's own temporary files.
    const std::string &Folder() const;

  private:
    struct State;
    State *state_;
};

// A write to a pipe whose reader went away (SIGPIPE) or beyond the
// process's file-size limit (SIGXFSZ) fails as an ordinary write does,
// instead of ending the process: where the program has not chosen what
// those signals do, they are ignored from now on. Nothing on Windows.
void WriteFailuresNotSignals();
// How many writes of this process have met its file-size limit since
// WriteFailuresNotSignals(): for a library that writes files without
// checking every write, whose work is then cut short unseen.
unsigned FileSizeLimitsMet();

// True when `path` leads to the very file, pipe or terminal that standard
// output is open on (a regular file only, on Windows).
bool IsStandardOutput(const std::string &path);

// True when both names lead to one existing file, however they are
// written (links, "." and "..", another letter case where the file system
// ignores it).
bool SameExistingFile(const std::string &a, const std::string &b);

// Which file a name or a standard stream leads to: the device and the
// inode, or on Windows the volume's serial number and the file's index.
// Two names or streams with equal identities are one file.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t fileHigh = 0; // ReFS file identities are 128 bits
    bool operator==(const FileIdentity &other) const {
        return volume == other.volume && file == other.file && fileHigh == other.fileHigh;
    }
};
// The identity of the existing regular file `path` names (after links);
// nothing for a name that leads to no regular file.
std::optional<FileIdentity> IdentityOf(const std::string &path);
enum class StandardStream { Input, Output };
// The identity of the regular file a standard stream is open on; nothing
// for a terminal, a pipe or anything else that is no regular file.
std::optional<FileIdentity> IdentityOf(StandardStream stream);

// True when `path` names an existing folder.
bool IsFolder(const std::string &path);

// The full path of a file named on a command line, as a file dialog names
// it: from the root (or the drive), with "." and ".." taken away by name;
// links are left as they are. The file need not exist.
std::string FullPathName(const std::string &name);

// The system's folder for temporary files (TMPDIR or /tmp; on Windows
// the user's), for files that belong to no output folder.
std::string TemporaryFolder();

// Standard error leads nowhere for the holder's lifetime, for a library
// that prints messages of its own there while its failure is reported by
// the caller, once. errno is kept through the destructor.
class StandardErrorHeld {
  public:
    StandardErrorHeld();
    ~StandardErrorHeld();
    StandardErrorHeld(const StandardErrorHeld &) = delete;
    StandardErrorHeld &operator=(const StandardErrorHeld &) = delete;

  private:
    int saved_;
};

// A block of memory for a large buffer, resized to `size` bytes of which
// the first `keep` are kept; `oldSize` is its size so far (0 with a null
// block). Large blocks get the system's large pages where it has them, as
// first touches of fresh memory cost more than anything a run does with
// it. Throws std::bad_alloc.
char *ResizeBlock(char *block, std::size_t keep, std::size_t oldSize, std::size_t size);
// Releases a block of `size` bytes from ResizeBlock.
void FreeBlock(char *block, std::size_t size);

} // namespace platform
} // namespace quentra
