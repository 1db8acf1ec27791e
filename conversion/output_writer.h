// SPDX-License-Identifier: MIT
// Where a conversion's output goes: a file by default, standard output for
// the converter's "-o -", memory in tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quentra {

// Takes an output in pieces that follow each other.
class OutputWriter {
  public:
    virtual ~OutputWriter() = default;
    // Failures throw IoFailure, as a file's do.
    virtual void Open(const std::string &outputFileName) = 0;
    virtual void Write(std::string_view bytes) = 0;
    virtual void Close() = 0;
};

// The default output: the bytes unchanged in a file, created or emptied;
// failures throw IoFailure.
class FileOutput : public OutputWriter {
  public:
    FileOutput();
    ~FileOutput() override;
    void Open(const std::string &outputFileName) override;
    void Write(std::string_view bytes) override;
    void Close() override;

  private:
    struct File;
    std::unique_ptr<File> file_;
};

} // namespace quentra
