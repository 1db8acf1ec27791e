// SPDX-License-Identifier: MIT
// A file opened for reading its bytes, as a notes file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quentra::platform {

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

} // namespace quentra::platform
