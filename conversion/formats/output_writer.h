// SPDX-License-Identifier: MIT
// Where a conversion's output goes: a file replaced only when whole
// (replacing_output.h), standard output for the converter's "-o -", memory
// in tests.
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

} // namespace quentra
