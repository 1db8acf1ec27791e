// SPDX-License-Identifier: MIT
// A file of the process's own working data, kept on disk instead of in
// memory: unnamed where the system allows it, and gone whatever ends the
// process. The choice of folder is in spool_file.cpp; each system's file
// operations in spool_file_posix.cpp and spool_file_win32.cpp.
#pragma once

#include "conversion/platform/failures.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quentra::platform {

// A failure of a file in the system's temporary folder, where the output
// is not at fault: it names the folder.
class TemporaryFolderFailure : public IoFailure {
  public:
    TemporaryFolderFailure(int errorNumber, std::string folder);
    const std::string &Folder() const { return folder_; }

  private:
    std::string folder_;
};

// An empty read-write file in the system's temporary folder
// (TemporaryFolder()): on Linux without a name (O_TMPFILE), elsewhere
// removed as soon as it is made (POSIX) or removed by the system when it
// is closed (Windows), so that nothing is left behind after a crash or a
// kill.
//
// Where the temporary folder is unusable (missing, not a folder, not
// writable) the file is made in `fallbackFolder` (the output's folder;
// empty: none) instead; where it fills up while the file is written, the
// file moves there, with what it held, and the write goes on. A failure in
// the temporary folder that has no way out throws TemporaryFolderFailure;
// one in the fallback folder, and a file-size limit met, throw IoFailure.
class SpoolFile {
  public:
    explicit SpoolFile(std::string fallbackFolder = std::string());
    ~SpoolFile();
    SpoolFile(const SpoolFile &) = delete;
    SpoolFile &operator=(const SpoolFile &) = delete;

    // Writes all of `size` bytes at `offset`.
    void WriteAt(std::uint64_t offset, const char *data, std::size_t size);
    // Reads up to `size` bytes at `offset`; fewer only at the file's end.
    std::size_t ReadAt(std::uint64_t offset, char *data, std::size_t size);
    // Gives the file's space back to the system (its size becomes 0).
    void Clear();
    // The folder the file is in now.
    const std::string &Folder() const { return folder_; }

  private:
    [[noreturn]] void Fail(int error) const;
    // Moves the file to the fallback folder; false (and the error) where
    // there is none or it fails too.
    bool MoveToFallback(int &error);

    std::intptr_t handle_;
    std::string folder_; // named in a failure's text
    std::string fallbackFolder_;
    bool inTemporaryFolder_ = true;
    std::uint64_t end_ = 0; // the end of the bytes written
};

// Each system's operations on a spool file (spool_file_posix.cpp,
// spool_file_win32.cpp): false with the system's error on failure.
namespace spool_files {

// A new, empty file in `folder`, removed when closed or sooner.
bool Create(const std::string &folder, std::intptr_t &handle, int &error);
bool WriteAll(std::intptr_t handle, std::uint64_t offset, const char *data, std::size_t size, int &error);
// Reads up to `size` bytes, fewer only at the end: `done` of them.
bool Read(std::intptr_t handle, std::uint64_t offset, char *data, std::size_t size, std::size_t &done,
          int &error);
bool Empty(std::intptr_t handle, int &error);
void Close(std::intptr_t handle);
// The folder's file system is full (or the user's quota used up).
bool IsFull(int error);
// A file-size limit of the process, which no other folder lifts.
bool IsSizeLimit(int error);

} // namespace spool_files

} // namespace quentra::platform
