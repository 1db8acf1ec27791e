// SPDX-License-Identifier: MIT
// Temporary files: for libraries that write a file by its name, and the
// system's folder for files that belong to no output folder.
#pragma once

#include <string>

namespace quentra::platform {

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

// The system's folder for temporary files (TMPDIR or /tmp; on Windows
// the user's), for files that belong to no output folder.
std::string TemporaryFolder();

} // namespace quentra::platform
