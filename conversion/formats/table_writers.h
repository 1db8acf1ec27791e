// SPDX-License-Identifier: MIT
// What the table formats share once the rows are known: a first pass that
// finds the table's shape, the decoding of one row at a time, and the
// writers of the formats that need a library. Each writer is built only
// where its library is found. They open `sink` on `outputFileName`
// themselves, or throw FormatFailure before anything is written.
#pragma once

#include "conversion/conversion_run.h"
#include "conversion/formats/output_formats.h"
#include "conversion/formats/rows.h"
#include "conversion/formats/table.h"

#include <array>
#include <string>
#include <vector>

namespace quentra {
namespace formats {

// Decodes a row's cells into UTF-8 and cuts its note into the pieces that
// the format's cells hold. The row's text lives until the next row.
class RowDecoder {
  public:
    RowDecoder(const CodePage &codePage, CellDecoder::Holds holds, CellLimit limit);
    void Decode(const RowCells &row);
    // Columns 0 to 3 as decoded, then the note's pieces: column 4 its
    // first, 5 the next... and empty after its last.
    std::string_view Column(std::size_t column) const;
    std::size_t Pieces() const { return pieces_.size(); }
    // The whole note.
    std::string_view Note() const { return cells_[kColumns - 1]; }
    std::size_t Replaced() const { return decoder_.Replaced(); }

  private:
    CellDecoder decoder_;
    CellLimit limit_;
    std::array<std::string, kColumns> cells_;
    std::vector<std::string_view> pieces_;
};

// A table's shape, from a pass over every row before anything is written.
struct TablePlan {
    std::array<std::string, kColumns> header; // decoded
    bool recordMode = true;
    std::size_t rows = 0;
    bool numericKey = true;         // every record or key value a plain number
    std::size_t continuations = 0;  // note columns after the first
    std::size_t continuedNotes = 0; // notes that needed them
    std::size_t headerReplaced = 0; // characters of the header written as U+FFFD
    // Per column of the output, the header not counted: the longest cell
    // in bytes and in characters.
    std::vector<std::size_t> maxBytes, maxCharacters;

    std::size_t Columns() const { return kColumns + continuations; }
    // "Data file", "Time of note", "Record number" or the key field's
    // header, "Field", "Note", "Note, continued 1"...
    std::string Label(std::size_t column) const;
    // The header row's text: the header's own, then "n0001"...
    std::string Heading(std::size_t column) const;
};

// `format` names the format in a failure ("xlsx"): a column other than the
// note too long for one cell, or a note that needs more continuation
// columns than there are names for.
TablePlan MeasureRows(const Rows &rows, const CodePage &codePage, CellDecoder::Holds holds, CellLimit limit,
                      const char *format);

// The variable names of a Stata or SPSS file, in the order of the columns.
std::vector<std::string> VariableNames(const TablePlan &plan, const NameRules &rules);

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

FormatReport WriteXlsx(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                       const std::string &outputFileName);
FormatReport WriteDta(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName);
FormatReport WriteSav(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName);

} // namespace formats
} // namespace quentra
