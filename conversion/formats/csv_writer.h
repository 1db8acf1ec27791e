// SPDX-License-Identifier: MIT
// csv, a row at a time: each cell decoded straight into the output's
// buffer, a quote inside it doubled, every field quoted, each row ended by
// CR LF, after a byte-order mark. It needs no pass ahead: the rows are
// read back once.
#pragma once

#include "conversion/formats/output_formats.h"
#include "conversion/formats/output_writer.h"
#include "conversion/formats/rows.h"
#include "conversion/formats/sink_buffer.h"
#include "conversion/formats/text.h"

#include <string>

namespace quentra {
namespace formats {

class CsvWriter {
  public:
    // Writes to `sink`, which Open opens.
    CsvWriter(const CodePage &codePage, OutputWriter &sink);
    void Open(const std::string &outputFileName);
    // The header row first, then the note rows in order; throws IoFailure.
    void Row(const RowCells &cells);
    // Writes out the rest and closes the sink; what was replaced and not
    // defined, counted.
    FormatReport Close();

  private:
    OutputWriter &sink_;
    CellDecoder decoder_;
    SinkBuffer buffer_;
    std::string decoded_; // a slice of a page that cannot be written in place
};

} // namespace formats
} // namespace quentra
