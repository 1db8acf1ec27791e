// SPDX-License-Identifier: MIT
// What the table formats share once the rows are known: a first pass that
// finds the table's shape, the decoding of one row at a time, and the
// writers of the formats that need a library. Each writer is built only
// where its library is found. They open `sink` on `outputFileName`
// themselves, or throw FormatFailure before anything is written.
#pragma once

#include "conversion/formats/output_formats.h"
#include "conversion/formats/output_writer.h"
#include "conversion/formats/rows.h"
#include "conversion/formats/sink_buffer.h"
#include "conversion/formats/table.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quentra {
namespace formats {

// Decodes a row's cells into UTF-8 and cuts its note into the pieces that
// the format's cells hold. A long note is decoded a slice at a time, each
// slice ending after a byte below 0x40 other than a digit (in every code
// page taken such a byte is a character of its own, and no "_xHHHH_"
// holds one), so that a note of any length costs no more memory than a
// slice and a piece.
// Where the slice of a cell from `at` ends: after the first byte below
// 0x40 but a digit from a megabyte on, or at the end.
std::size_t SliceEnd(std::string_view bytes, std::size_t at);

class RowDecoder {
  public:
    using OnCell = std::function<void(std::size_t column, std::string_view text)>;
    RowDecoder(const CodePage &codePage, CellDecoder::Holds holds, CellLimit limit);
    // Calls onCell for columns 0 to 3, then for the note's pieces as
    // columns 4, 5... in order; returns the number of pieces (at least 1).
    std::size_t Decode(const RowCells &row, const OnCell &onCell);
    std::size_t Replaced() const { return decoder_.Replaced(); }
    std::size_t Undefined() const { return decoder_.Undefined(); }
    int FirstUndefined() const { return decoder_.FirstUndefined(); }
    const CellDecoder &Decoder() const { return decoder_; }

  private:
    CellDecoder decoder_;
    CellLimit limit_;
    std::string text_;
    std::vector<std::string_view> pieces_;
};

// A table's shape, from a pass over every row before anything is written.
struct TablePlan {
    std::array<std::string, kColumns> header; // decoded
    bool recordMode = true;
    std::size_t rows = 0;
    bool numericKey = true;          // every record or key value a number (WhyNotNumber)
    std::size_t continuations = 0;   // note columns after the first
    std::size_t continuedNotes = 0;  // notes that needed them
    std::size_t continuedRow = 0;    // the first of them, from 1
    std::string continuedExample;    // its start (ExampleText)
    std::size_t headerReplaced = 0;  // characters of the header written as U+FFFD
    std::size_t headerUndefined = 0; // bytes of the header the code page does not define
    int headerFirstUndefined = -1;   // the first of them
    char headingLetter = 'n';        // of the continuation columns' headings (xlsx)
    // Where the record or key column is text: its first value that is no
    // number, and why not.
    std::string textKeyValue;
    const char *textKeyReason = nullptr;
    // Per column of the output, the header not counted: the longest cell
    // in bytes and in characters.
    std::vector<std::size_t> maxBytes, maxCharacters;

    std::size_t Columns() const { return kColumns + continuations; }
    // "Data file", "Time of note", "Record number" or the key field's
    // header, "Field", "Note", "Note, continued 1"...
    std::string Label(std::size_t column) const;
    // The header row's text: the header's own, then "n0001"... (or
    // another letter where a header text is one of those names).
    std::string Heading(std::size_t column) const;
};

// A table's shape measured a row at a time, as the rows come: while they
// are spooled, so that the writing pass is the only one read back.
// `format` names the format in a failure ("xlsx"), which Finish throws: a
// column other than the note too long for one cell, or a note that needs
// more continuation columns than there are names for.
class TableMeasure {
  public:
    TableMeasure(const RowCells &header, bool recordMode, const CodePage &codePage, CellDecoder::Holds holds,
                 CellLimit limit, const char *format);
    // The note rows in order, the header not among them.
    void Row(const RowCells &cells);
    TablePlan Finish();

  private:
    const CodePage &codePage_;
    CellLimit limit_;
    const char *format_;
    RowDecoder row_;
    TablePlan plan_;
    std::size_t longestNote_ = 0;
    std::size_t longestPieces_ = 1;
    std::array<std::size_t, kColumns - 1> longest_{};
};

// The same over rows kept whole.
TablePlan MeasureRows(const Rows &rows, const CodePage &codePage, CellDecoder::Holds holds, CellLimit limit,
                      const char *format);

// The variable names of a Stata or SPSS file, in the order of the columns:
// the record or key column's first, then the continuation columns'.
std::vector<std::string> VariableNames(const TablePlan &plan, const NameRules &rules);

// The report of a table written by a plan: what `row` (the writing pass's
// decoder) met, and the columns of these names.
FormatReport PlanReport(const TablePlan &plan, const RowDecoder &row, std::vector<std::string> columns);

FormatReport WriteCsv(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName);
FormatReport WriteXlsx(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                       const std::string &outputFileName);
// The measure that WriteDta or WriteSav (`format`) takes of its rows; null
// in a build without ReadStat.
std::unique_ptr<TableMeasure> ReadStatMeasure(OutputFormat format, const RowCells &header, bool recordMode,
                                              const CodePage &codePage);
// `measured`, where given, is the rows' shape measured as they came, by a
// TableMeasure of ReadStatMeasure's.
FormatReport WriteDta(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName, const TablePlan *measured = nullptr);
FormatReport WriteSav(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName, const TablePlan *measured = nullptr);

} // namespace formats
} // namespace quentra
