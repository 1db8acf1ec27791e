// SPDX-License-Identifier: MIT
// The table formats that need a library; each is built only where its
// library is found. They write the whole table to `sink` (opened on
// `outputFileName`), or throw FormatFailure before anything is written.
#pragma once

#include "conversion/output_writer.h"
#include "conversion/formats/table.h"

#include <string>

namespace quentra {
namespace formats {

// The most characters a table format takes in one cell, checked before
// anything is written.
constexpr std::size_t kXlsxMaxCellCharacters = 32767;
constexpr std::size_t kSavMaxCellBytes = 32767;

// Gathers small writes into large ones for a sink.
class SinkBuffer {
  public:
    explicit SinkBuffer(OutputWriter &sink) : sink_(sink) {}
    void Put(std::string_view bytes) {
        buffer_ += bytes;
        if (buffer_.size() >= (std::size_t{1} << 20))
            Flush();
    }
    void Flush() {
        if (!buffer_.empty())
            sink_.Write(buffer_);
        buffer_.clear();
    }

  private:
    OutputWriter &sink_;
    std::string buffer_;
};

void WriteXlsx(const Table &table, OutputWriter &sink, const std::string &outputFileName);
void WriteDta(const Table &table, OutputWriter &sink, const std::string &outputFileName);
void WriteSav(const Table &table, OutputWriter &sink, const std::string &outputFileName);

} // namespace formats
} // namespace quentra
