// SPDX-License-Identifier: MIT
// A file of the process's own working data, kept on disk instead of in
// memory: unnamed where the system allows it, and gone whatever ends the
// process. Each system has its own source file: spool_file_posix.cpp and
// spool_file_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quentra::platform {

// An empty read-write file in the system's temporary folder
// (TemporaryFolder()): on Linux without a name (O_TMPFILE), elsewhere
// removed as soon as it is made (POSIX) or removed by the system when it
// is closed (Windows), so that nothing is left behind after a crash or a
// kill. Every failure throws IoFailure with the system's error number.
class SpoolFile {
  public:
    SpoolFile();
    ~SpoolFile();
    SpoolFile(const SpoolFile &) = delete;
    SpoolFile &operator=(const SpoolFile &) = delete;

    // Writes all of `size` bytes at `offset`.
    void WriteAt(std::uint64_t offset, const char *data, std::size_t size);
    // Reads up to `size` bytes at `offset`; fewer only at the file's end.
    std::size_t ReadAt(std::uint64_t offset, char *data, std::size_t size);
    // Gives the file's space back to the system (its size becomes 0).
    void Clear();

  private:
    std::intptr_t handle_;
    std::string folder_; // named in a failure's text
};

} // namespace quentra::platform
